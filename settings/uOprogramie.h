#pragma once

#include "app/uApp.h"

#include <memory>

namespace Ui {
class TfOprogramie;
}

namespace nocturo {

// The about box; shows the observer code the settings file holds. Always shown modally.
class TfOprogramie : public CentredDialog {
  Q_OBJECT

public:
  explicit TfOprogramie(QWidget* parent = nullptr);
  ~TfOprogramie() override;

  // Show handler: the observer-code line read afresh from the settings file.
  void FormShow() override;

  // Slot of the button.
  void Button1Click();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  std::unique_ptr<Ui::TfOprogramie> ui;
  int buttonBottomGap_ = 0;
};

} // namespace nocturo
