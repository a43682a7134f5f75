#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TfOprogramie;
}

namespace nocturo {

// The about box; shows the configured observer code.
class TfOprogramie : public QDialog {
  Q_OBJECT

public:
  explicit TfOprogramie(QWidget* parent = nullptr);
  ~TfOprogramie() override;

private:
  std::unique_ptr<Ui::TfOprogramie> ui;
};

} // namespace nocturo
