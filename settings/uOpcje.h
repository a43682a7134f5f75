#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfOpcje;
}

namespace nocturo {

// The options dialog: observer code and database path.
class TfOpcje : public QDialog {
  Q_OBJECT

public:
  explicit TfOpcje(QWidget* parent = nullptr);
  ~TfOpcje() override;

private:
  std::unique_ptr<Ui::TfOpcje> ui;
};

} // namespace nocturo
