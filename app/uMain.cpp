/*
 * Builds the main window and connects its controls, menus and actions to the slots, each of which
 * runs its body through guarded, so an exception shows as an error box and the window carries on.
 * TfMain also serves the entry and settings logic as their view: Field values map to the form's
 * line edits, and report lines go to the two memos. The order matters: the constructor sets up the
 * controls and their behaviours and only then loads the settings (FormCreate). FormShow, which
 * asks for missing settings, runs later, queued after each show that the program requests.
 */
#include "app/uMain.h"

#include "app/report_file.h"
#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uServices.h"
#include "browser/uObserwacje.h"
#include "core/file_write.h"
#include "settings/uKodyKomentarza.h"
#include "settings/uOpcje.h"
#include "settings/uOprogramie.h"
#include "ui_TfMain.h"

#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

namespace nocturo {

TfMain::TfMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfMain>()) {
  useFormFont(this);
  ui->setupUi(this);
  // The title font is changed before the captions are sized, so Label16 gets the size of its text
  // in 24-pixel condensed letters.
  QFont titleFont = ui->Label16->font();
  titleFont.setPixelSize(24);
  titleFont.setStretch(QFont::Condensed);
  ui->Label16->setFont(titleFont);
  // Captions take the size of their text, as the form places only their top left corner.
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  // Right-aligns Label1 with edAAVSOcode and so must follow adjustSize. right() is x + width - 1:
  // for an edit at x 100, width 80 (right 179) and a label 30 wide, the label moves to x 150 and
  // ends at 179.
  ui->Label1->move(ui->edAAVSOcode->geometry().right() + 1 - ui->Label1->width(), ui->Label1->y());
  // No maximize button is listed, so the window offers only minimize and close.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The menu bar takes part of a QMainWindow's height, so its height is added to keep 626 pixels
  // for the form.
  resize(624, 626 + ui->MainMenu1->sizeHint().height());
  // screen() can be null, and then the window keeps its position.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  ui->bbZapiszVELTA->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->bbZapiszAAVSO->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  ui->bbSendEmail->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  ui->bbSendEmail->hide();

  setUpFields(this);
  for (QLineEdit* e : {ui->edAAVSOcode, ui->edStarIdentifier, ui->edMapa, ui->edKodKomentarza})
    makeUpperCase(e);
  for (QLineEdit* e : {ui->edYear, ui->edMonth, ui->edDay, ui->edHour, ui->edMinute, ui->edSecond,
                       ui->edStarIdentifier, ui->edMag, ui->edPorow1, ui->edPorow2, ui->edMapa,
                       ui->edKodKomentarza})
    makeAutoSelect(e);
  for (QLineEdit* e : {ui->edAAVSOcode, ui->edUwagi}) makeCaretAtEndOnTab(e);

  ui->Label9->setCursor(Qt::PointingHandCursor);
  onClick(ui->Label9, [this] { Label9Click(); });
  onFocusLeft(ui->edPorow1, [this] { edPorow1Exit(); });
  onFocusLeft(ui->edPorow2, [this] { edPorow2Exit(); });
  // edYearChange focuses edYear only while the window is visible, so a year set before the window
  // is shown moves no focus.
  connect(ui->edYear, &QLineEdit::textChanged, this, &TfMain::edYearChange);

  connect(ui->BitBtn1, &QPushButton::clicked, this, &TfMain::BitBtn1Click);
  connect(ui->bbZapiszAAVSO, &QPushButton::clicked, this, &TfMain::bbZapiszAAVSOClick);
  connect(ui->bbZapiszVELTA, &QPushButton::clicked, this, &TfMain::bbZapiszVELTAClick);
  // The button, the menu item and the window's own action all reach ZamknijProgramExecute through
  // the one action.
  connect(ui->BitBtn2, &QPushButton::clicked, ui->ZamknijProgram, &QAction::trigger);
  connect(ui->ZamknijProgram, &QAction::triggered, this, &TfMain::ZamknijProgramExecute);
  connect(ui->MenuItem5, &QAction::triggered, this, &TfMain::MenuItem5Click);
  connect(ui->MenuItem6, &QAction::triggered, this, &TfMain::MenuItem6Click);
  connect(ui->ManuOProgramie, &QAction::triggered, this, &TfMain::ManuOProgramieClick);
  addAction(ui->ZamknijProgram);

  // Runs last, so the texts loaded from the settings already pass through the fields' one-line and
  // upper-case rules.
  FormCreate();
}

TfMain::~TfMain() = default;

QLineEdit* TfMain::edAAVSOcode() const { return ui->edAAVSOcode; }
QLineEdit* TfMain::edKodKomentarza() const { return ui->edKodKomentarza; }
QPlainTextEdit* TfMain::mAAVSO() const { return ui->mAAVSO; }
QPlainTextEdit* TfMain::mVELTA() const { return ui->mVELTA; }

void TfMain::FormCreate() {
  guarded(this, [&] { loadMainSettings(*this, settingsFilePath()); });
}

void TfMain::FormShow() {
  guarded(this, [&] { askForMissingSettings(*this, settingsFilePath()); });
}

void TfMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system (for example, restoring a minimized
  // window), so only shows requested by the program run FormShow. Queuing it lets the window
  // appear first, so its boxes open over a shown window.
  if (!event->spontaneous())
    QMetaObject::invokeMethod(this, &TfMain::FormShow, Qt::QueuedConnection);
}

void TfMain::closeEvent(QCloseEvent* event) {
  event->accept();
  endProgram();
}

void TfMain::BitBtn1Click() {
  guarded(this, [&] {
    // A database object is built for each click over the window's one connection.
    ObservationDatabase database(ZConnection1_);
    addObservation(*this, database);
  });
}

void TfMain::bbZapiszAAVSOClick() {
  guarded(this, [&] { saveReport(ui->mAAVSO, QStringLiteral("aavso")); });
}

void TfMain::bbZapiszVELTAClick() {
  guarded(this, [&] { saveReport(ui->mVELTA, QStringLiteral("velta")); });
}

void TfMain::saveReport(QPlainTextEdit* memo, const QString& prefix) {
  const QDate today = QDate::currentDate();
  SaveFileRequest request;
  request.startFolder = QDir::currentPath() + QStringLiteral("/export");
  request.filters = {QStringLiteral("Text file (*.txt)"), QStringLiteral("dat file (*.dat)")};
  request.selectedFilter = 0;
  request.defaultSuffix = QStringLiteral("txt");
  request.defaultName = QString::fromStdString(defaultReportFileName(
      prefix.toStdString(), ui->edAAVSOcode->text().toStdString(),
      QLocale::system().toString(today, QLocale::ShortFormat).toStdString()));
  const QString path = fileDialogs().saveFileName(this, request);
  // An empty path means the dialog was cancelled, and nothing is written.
  if (path.isEmpty()) return;

  // memoText keeps no-break spaces, so the file holds the report as typed.
  replaceFile(path.toStdString(), reportFileBytes(memoText(memo).toStdString()));
  // Qt takes "[*]" in a window title for the place of its modified marker; "[*][*]" shows "[*]".
  setWindowTitle(QString(path).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void TfMain::edPorow1Exit() {
  // The rule is applied when edPorow1 loses the focus to another control, and setText writes back
  // only a changed text.
  guarded(this, [&] { setText(Field::edPorow1, comparisonExitRule(text(Field::edPorow1))); });
}

void TfMain::edPorow2Exit() {
  guarded(this, [&] { setText(Field::edPorow2, comparisonExitRule(text(Field::edPorow2))); });
}

void TfMain::edYearChange() {
  if (isVisible()) ui->edYear->setFocus();
}

void TfMain::Label9Click() { showNotModal(fKodyKomentarza); }

void TfMain::ZamknijProgramExecute() { endProgram(); }

void TfMain::MenuItem5Click() { showNotModal(fObserwacje); }

void TfMain::MenuItem6Click() { showModal(fOpcje); }

void TfMain::ManuOProgramieClick() { showModal(fOprogramie); }

void TfMain::appendReportLine(Report report, const std::string& line) {
  // Report::mAAVSO selects the AAVSO memo, and any other value selects mVELTA.
  QPlainTextEdit* memo = report == Report::mAAVSO ? ui->mAAVSO : ui->mVELTA;
  // The line stays one line in the report text and in the file saved from it, whatever it holds.
  QString added = oneLine(QString::fromStdString(line)) + QLatin1Char('\n');
  // A last line typed without a line end is ended first, so the new line stands on its own.
  if (!memo->document()->lastBlock().text().isEmpty()) added.prepend(QLatin1Char('\n'));
  // A cursor on the document inserts at the end without moving the memo's own caret or selection.
  // For a last line "abc", the text inserted is "\nnew\n"; in an empty document, it is "new\n".
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(added);
}

QLineEdit* TfMain::edit(Field field) const {
  switch (field) {
  case Field::edYear: return ui->edYear;
  case Field::edMonth: return ui->edMonth;
  case Field::edDay: return ui->edDay;
  case Field::edHour: return ui->edHour;
  case Field::edMinute: return ui->edMinute;
  case Field::edSecond: return ui->edSecond;
  case Field::edStarIdentifier: return ui->edStarIdentifier;
  case Field::edMag: return ui->edMag;
  case Field::edPorow1: return ui->edPorow1;
  case Field::edPorow2: return ui->edPorow2;
  case Field::edMapa: return ui->edMapa;
  case Field::edKodKomentarza: return ui->edKodKomentarza;
  case Field::edUwagi: return ui->edUwagi;
  case Field::edAAVSOcode: return ui->edAAVSOcode;
  }
  // Reached only for a value outside the listed enumerators.
  return ui->edYear;
}

std::string TfMain::text(Field field) const { return edit(field)->text().toStdString(); }

void TfMain::setText(Field field, const std::string& value) {
  QLineEdit* e = edit(field);
  const QString v = QString::fromStdString(value);
  // An equal text is not set again, so no textChanged is emitted and the caret stays where it was.
  if (e->text() != v) e->setText(v);
}

void TfMain::appendLine(Report report, const std::string& line) { appendReportLine(report, line); }

void TfMain::giveFocus(Field field) { edit(field)->setFocus(); }

void TfMain::showMessage(const std::string& message) {
  messages().information(this, QString::fromStdString(message));
}

void TfMain::giveFocusToYear() { ui->edYear->setFocus(); }

void TfMain::setObserverCode(const std::string& code) { ui->edAAVSOcode->setText(QString::fromStdString(code)); }

void TfMain::appendAavsoLine(const std::string& line) { appendReportLine(Report::mAAVSO, line); }

void TfMain::setDatabasePath(const std::string& path) { ZConnection1_.setDatabasePath(path); }

void TfMain::showOptionsDialog() { showModal(fOpcje); }

} // namespace nocturo
