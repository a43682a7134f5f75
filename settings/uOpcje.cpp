#include "settings/uOpcje.h"

#include "ui_TfOpcje.h"

namespace nocturo {

TfOpcje::TfOpcje(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfOpcje>()) {
  ui->setupUi(this);
}

TfOpcje::~TfOpcje() = default;

} // namespace nocturo
