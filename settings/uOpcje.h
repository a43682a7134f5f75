#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TfOpcje;
}

namespace nocturo {

// The options dialog: observer code and database path. Always shown modally.
class TfOpcje : public QDialog {
  Q_OBJECT

public:
  explicit TfOpcje(QWidget* parent = nullptr);
  ~TfOpcje() override;

  QLineEdit* edKodAAVSO() const;
  QLineEdit* FileNameEdit1() const;

  // Create handler: both fields from the settings file.
  void FormCreate();
  // Show handler: the focus to the code field.
  void FormShow();

  // Slots of the controls.
  void bbZapiszClick();
  void bbAnulujClick();
  void FileNameEdit1ButtonClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  class View;

  std::unique_ptr<Ui::TfOpcje> ui;
  std::unique_ptr<View> view_;
};

} // namespace nocturo
