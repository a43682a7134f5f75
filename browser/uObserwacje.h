#pragma once

#include "app/observation_db.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TfObserwacje;
}

namespace nocturo {

// The browser window: SQL over the observation database.
class TfObserwacje : public QWidget {
  Q_OBJECT

public:
  explicit TfObserwacje(QWidget* parent = nullptr);
  ~TfObserwacje() override;

  // The browser's own connection to the observation database.
  Connection& ZConnection1() { return ZConnection1_; }

  // Create handler: the database path from the settings file into ZConnection1.
  void FormCreate();

private:
  std::unique_ptr<Ui::TfObserwacje> ui;
  Connection ZConnection1_;
};

} // namespace nocturo
