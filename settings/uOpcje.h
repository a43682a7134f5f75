#pragma once

#include "app/uApp.h"

#include <memory>

class QLineEdit;

namespace Ui {
class TfOpcje;
}

namespace nocturo {

// The options dialog: observer code and database path. Always shown modally.
class TfOpcje : public CentredDialog {
  Q_OBJECT

public:
  explicit TfOpcje(QWidget* parent = nullptr);
  ~TfOpcje() override;

  QLineEdit* edKodAAVSO() const;
  QLineEdit* FileNameEdit1() const;

  // Create handler: both fields from the settings file.
  void FormCreate();
  // Show handler: the focus to the code field.
  void FormShow() override;

  // Slots of the controls.
  void bbZapiszClick();
  void bbAnulujClick();
  void FileNameEdit1ButtonClick();

private:
  class View;

  std::unique_ptr<Ui::TfOpcje> ui;
  std::unique_ptr<View> view_;
};

} // namespace nocturo
