/*
 * Drives the options dialog through View, an OptionsView that fillOptions, saveOptions and
 * cancelOptions use to read and set the dialog's two fields and to push saved values into the main
 * and browser windows. The constructor builds the form, wires the buttons and then fills both
 * fields from the settings file. View remembers, per field, the bytes it was last given, so that a
 * value the user has not edited is handed back unchanged.
 */
#include "settings/uOpcje.h"

#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uMain.h"
#include "app/uServices.h"
#include "browser/uObserwacje.h"
#include "settings/options.h"
#include "ui_TfOpcje.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>

#include <array>

namespace nocturo {

// The dialog's fields and the controls of the other windows that a save writes into.
class TfOpcje::View : public OptionsView {
public:
  explicit View(TfOpcje& dialog) : dialog_(dialog) {}

  // A value set from the settings file and not edited since is given back as the bytes it came
  // as: bytes that are not UTF-8 (a Latin-2 file name, valid on Linux) do not survive the field.
  std::string text(OptionsField field) const override {
    const QString shown = edit(field)->text();
    const Held& held = held_[index(field)];
    // Example: a value holding byte 0xB3 shows as U+FFFD, and toStdString would give EF BF BD;
    // while the field still shows that text, the held bytes are returned instead. Before any
    // setText both sides are empty, so an empty field gives empty bytes.
    return shown == held.shown ? held.bytes : shown.toStdString();
  }
  void setText(OptionsField field, const std::string& value) override {
    const QString shown = QString::fromStdString(value);
    // Keeps the raw value beside its decoded form; the comparison in text() depends on the pair
    // being set together.
    held_[index(field)] = {value, shown};
    edit(field)->setText(shown);
  }
  void showMessage(const std::string& message) override {
    messages().information(&dialog_, QString::fromStdString(message));
  }
  void close() override {
    // Does nothing when the dialog is not shown.
    if (dialog_.isVisible()) dialog_.reject();
  }
  void endProgram() override { nocturo::endProgram(); }

  void setObserverCode(const std::string& code) override {
    fMain->edAAVSOcode()->setText(QString::fromStdString(code));
  }
  std::string aavsoReportText() const override { return memoText(fMain->mAAVSO()).toStdString(); }
  void setAavsoReportText(const std::string& text) override {
    replaceMemoText(fMain->mAAVSO(), QString::fromStdString(text));
  }
  void setMainDatabasePath(const std::string& path) override { fMain->ZConnection1().setDatabasePath(path); }
  void setBrowserDatabasePath(const std::string& path) override {
    fObserwacje->ZConnection1().setDatabasePath(path);
  }

private:
  struct Held {
    std::string bytes;
    QString shown;
  };
  // Every field other than the code maps to slot 1, matching edit() below, which gives the path
  // field for every such field.
  static std::size_t index(OptionsField field) { return field == OptionsField::edKodAAVSO ? 0 : 1; }

  QLineEdit* edit(OptionsField field) const {
    return field == OptionsField::edKodAAVSO ? dialog_.edKodAAVSO() : dialog_.FileNameEdit1();
  }

  TfOpcje& dialog_;
  std::array<Held, 2> held_;
};

TfOpcje::TfOpcje(QWidget* parent)
    : CentredDialog(parent), ui(std::make_unique<Ui::TfOpcje>()), view_(std::make_unique<View>(*this)) {
  useFormFont(this);
  ignoreEscape(this);
  ui->setupUi(this);

  fitCaption(ui->Label1, width() - 8);
  // Keeps each caption inside the space to the left of its edit.
  fitCaption(ui->Label3, ui->FileNameEdit1->x() - 2);
  fitCaption(ui->Label2, ui->edKodAAVSO->x() - 2);

  ui->bbZapisz->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->bbAnuluj->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  ui->FileNameEdit1Button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  setUpFields(this);
  makeUpperCase(ui->edKodAAVSO);
  makeAutoSelect(ui->edKodAAVSO);

  connect(ui->bbZapisz, &QPushButton::clicked, this, &TfOpcje::bbZapiszClick);
  connect(ui->bbAnuluj, &QPushButton::clicked, this, &TfOpcje::bbAnulujClick);
  connect(ui->FileNameEdit1Button, &QToolButton::clicked, this, &TfOpcje::FileNameEdit1ButtonClick);

  // Runs last, because fillOptions writes into the edits through view_.
  FormCreate();
}

TfOpcje::~TfOpcje() = default;

QLineEdit* TfOpcje::edKodAAVSO() const { return ui->edKodAAVSO; }
QLineEdit* TfOpcje::FileNameEdit1() const { return ui->FileNameEdit1; }

void TfOpcje::FormCreate() {
  guarded(this, [&] { fillOptions(*view_, settingsFilePath()); });
}

void TfOpcje::FormShow() {
  ui->edKodAAVSO->setFocus();
  // Selecting everything lets typing replace the whole code.
  ui->edKodAAVSO->selectAll();
}

void TfOpcje::bbZapiszClick() {
  guarded(this, [&] { saveOptions(*view_, settingsFilePath()); });
}

void TfOpcje::bbAnulujClick() {
  guarded(this, [&] { cancelOptions(*view_); });
}

void TfOpcje::FileNameEdit1ButtonClick() {
  guarded(this, [&] {
    const QString chosen = fileDialogs().openFileName(this, OpenFileRequest{ui->FileNameEdit1->text()});
    // An empty result means the dialog was cancelled, so the field keeps its text. This setText
    // bypasses View, so the held bytes no longer match and text() then returns the chosen name as
    // UTF-8.
    if (!chosen.isEmpty()) ui->FileNameEdit1->setText(chosen);
  });
}

} // namespace nocturo
