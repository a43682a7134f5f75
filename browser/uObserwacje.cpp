#include "browser/uObserwacje.h"

#include "app/uApp.h"
#include "app/uServices.h"
#include "settings/settings_file.h"
#include "ui_TfObserwacje.h"

namespace nocturo {

TfObserwacje::TfObserwacje(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfObserwacje>()) {
  ui->setupUi(this);
  setWindowFlag(Qt::Window);
  FormCreate();
}

TfObserwacje::~TfObserwacje() = default;

void TfObserwacje::FormCreate() {
  guarded(this, [&] {
    const SettingsFile ini(settingsFilePath());
    ZConnection1_.setDatabasePath(ini.readString("DATABASE", "path", ""));
  });
}

} // namespace nocturo
