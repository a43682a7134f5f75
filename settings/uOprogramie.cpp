/*
 * Sets up the about box: the compiler's build date, formatted by polishBuildDate, is appended to
 * Label4, and the labels are sized to their text. Label7 is placed directly after Label6. Each
 * time the box is shown, Label7 takes the observer-code line read afresh from the settings file.
 */
#include "settings/uOprogramie.h"

#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uServices.h"
#include "settings/about.h"
#include "ui_TfOprogramie.h"

#include <QLabel>
#include <QResizeEvent>

namespace nocturo {

TfOprogramie::TfOprogramie(QWidget* parent) : CentredDialog(parent), ui(std::make_unique<Ui::TfOprogramie>()) {
  useFormFont(this);
  ignoreEscape(this);
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  ui->Label4->setText(ui->Label4->text() + QString::fromStdString(polishBuildDate(__DATE__)));
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  for (QLabel* label : {ui->Label2, ui->Label8}) fitCaption(label, width() - 8);
  // The observer-code line continues the sentence before it.
  ui->Label7->move(ui->Label6->geometry().right() + 1, ui->Label6->y());
  // Measured once the form has its designed size; resizeEvent keeps the button this far above the
  // bottom edge.
  buttonBottomGap_ = height() - ui->Button1->y();

  connect(ui->Button1, &QPushButton::clicked, this, &TfOprogramie::Button1Click);
}

TfOprogramie::~TfOprogramie() = default;

void TfOprogramie::FormShow() {
  guarded(this, [&] {
    // Read on every show, so a code saved in the options dialog appears here without restarting.
    ui->Label7->setText(QString::fromStdString(observerCodeLine(settingsFilePath())));
    ui->Label7->adjustSize();
  });
}

void TfOprogramie::Button1Click() { close(); }

void TfOprogramie::resizeEvent(QResizeEvent* event) {
  CentredDialog::resizeEvent(event);
  // Only the vertical position changes; the button keeps its x.
  ui->Button1->move(ui->Button1->x(), height() - buttonBottomGap_);
}

} // namespace nocturo
