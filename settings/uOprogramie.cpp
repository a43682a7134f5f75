#include "settings/uOprogramie.h"

#include "ui_TfOprogramie.h"

namespace nocturo {

TfOprogramie::TfOprogramie(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfOprogramie>()) {
  ui->setupUi(this);
}

TfOprogramie::~TfOprogramie() = default;

} // namespace nocturo
