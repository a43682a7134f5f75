#include "settings/uKodyKomentarza.h"

#include "ui_TfKodyKomentarza.h"

namespace nocturo {

TfKodyKomentarza::TfKodyKomentarza(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfKodyKomentarza>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::Window);
}

TfKodyKomentarza::~TfKodyKomentarza() = default;

} // namespace nocturo
