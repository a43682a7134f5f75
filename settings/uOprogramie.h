#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfOprogramie;
}

namespace nocturo {

// The about box; shows the observer code the settings file holds. Always shown modally.
class TfOprogramie : public QDialog {
  Q_OBJECT

public:
  explicit TfOprogramie(QWidget* parent = nullptr);
  ~TfOprogramie() override;

  // Show handler: the observer-code line read afresh from the settings file.
  void FormShow();

  // Slot of the button.
  void Button1Click();

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  std::unique_ptr<Ui::TfOprogramie> ui;
  int buttonBottomGap_ = 0;
};

} // namespace nocturo
