#pragma once

#include <QWidget>

#include <memory>

class QListWidget;

namespace Ui {
class TfKodyKomentarza;
}

namespace nocturo {

// The comment-code picker: ticked code letters go into the main window's comment-code field.
class TfKodyKomentarza : public QWidget {
  Q_OBJECT

public:
  explicit TfKodyKomentarza(QWidget* parent = nullptr);
  ~TfKodyKomentarza() override;

  QListWidget* CheckListBox1() const;

  // Slots of the controls.
  void BitBtn2Click();
  void BitBtn1Click();

private:
  std::unique_ptr<Ui::TfKodyKomentarza> ui;
};

} // namespace nocturo
