#include "browser/uObserwacje.h"

#include "app/uApp.h"
#include "app/uEdits.h"
#include "app/uMain.h"
#include "app/uServices.h"
#include "browser/csv_export.h"
#include "settings/program_settings.h"
#include "ui_TfObserwacje.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QProgressDialog>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

namespace nocturo {

namespace {
constexpr int kIndicatorWidth = 14;
const QString kCurrentMark = QStringLiteral("\u25B8");
constexpr int kEventsEveryMs = 40;
} // namespace

ReadProgress::ReadProgress(QWidget* window) : window_(window) {}

ReadProgress::~ReadProgress() = default;

void ReadProgress::begin(const char* label) {
  label_ = label;
  running_ = true;
  cancelled_ = false;
  clock_.start();
}

// The progress window covered part of the browser: the paint its going away brings is handled while
// the read still counts as running, so it is not taken for a paint that runs the query again (a query
// that takes longer than kDelayMs would otherwise run again after every run, without end).
void ReadProgress::end() {
  if (dialog_) {
    dialog_->hide();
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    dialog_.reset();
  }
  running_ = false;
}

// The progress window is not run modally: it is shown, and the events that reach the program while the
// engine works are handled here, now and then. It blocks every other window, so no click starts anything.
bool ReadProgress::keepGoing() {
  if (!running_) return true;
  if (cancelled_) return false;
  const qint64 now = clock_.elapsed();
  if (now < kDelayMs) return true;
  if (!dialog_) {
    dialog_ = std::make_unique<QProgressDialog>(QString::fromUtf8(label_), QString::fromUtf8(kCancel), 0, 0, window_);
    dialog_->setWindowTitle(window_->windowTitle());
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    // Esc rejects the dialog, which alone would only hide it.
    QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), &QProgressDialog::cancel);
    dialog_->show();
    eventsHandled_ = -kEventsEveryMs;
  }
  if (now - eventsHandled_ >= kEventsEveryMs) {
    QCoreApplication::processEvents();
    eventsHandled_ = clock_.elapsed();
  }
  cancelled_ = dialog_->wasCanceled();
  return !cancelled_;
}

// The query's result as a table: the rows the query knows so far (more come on demand), the values as
// texts, the column names as titles and a mark in the row header of the current row. A failed read
// shows empty cells and is handed to the window once, after the painting that ran into it.
class BrowserModel : public QAbstractTableModel {
public:
  // While a read runs, the grid reads nothing (the engine takes no other statement meanwhile): its
  // paints show the values held and empty cells for the others until the read is done.
  BrowserModel(BrowserQuery& query, const ReadProgress& progress, std::function<void()> readFailed, QObject* parent)
      : QAbstractTableModel(parent), query_(query), progress_(progress), readFailed_(std::move(readFailed)) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid() || !readError_.empty()) return {};
    if (progress_.running() && !query_.isCached(index.row())) return {};
    try {
      return QString::fromStdString(query_.value(index.row(), index.column()));
    } catch (const std::exception& e) {
      failRead(e.what());
      return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal) {
      if (role != Qt::DisplayRole || section < 0 || section >= columns_) return {};
      return QString::fromStdString(query_.columns()[static_cast<std::size_t>(section)].name);
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role == Qt::DisplayRole) return section == marked_ ? kCurrentMark : QString();
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
  }

  bool canFetchMore(const QModelIndex& parent) const override {
    return !parent.isValid() && readError_.empty() && !progress_.running() && query_.isOpen() && !query_.allRowsKnown();
  }

  void fetchMore(const QModelIndex& parent) override {
    if (!canFetchMore(parent)) return;
    try {
      query_.fetchMore();
    } catch (const std::exception& e) {
      failRead(e.what());
    }
    syncRows();
  }

  // Columns and rows anew from the query.
  void rebuild() {
    beginResetModel();
    columns_ = static_cast<int>(query_.columns().size());
    rows_ = knownRows();
    marked_ = -1;
    readError_.clear();
    endResetModel();
  }

  // Rows added or removed at the end to match the query's known rows.
  void syncRows() {
    const int known = knownRows();
    if (known > rows_) {
      beginInsertRows({}, rows_, known - 1);
      rows_ = known;
      endInsertRows();
    } else if (known < rows_) {
      beginRemoveRows({}, known, rows_ - 1);
      rows_ = known;
      endRemoveRows();
    }
  }

  // Every value may have changed (the result was read again).
  void valuesChanged() {
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  }

  void markCurrent(int row) {
    const int old = marked_;
    marked_ = row;
    if (old >= 0 && old < rows_) emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < rows_) emit headerDataChanged(Qt::Vertical, row, row);
  }

  std::string takeReadError() {
    std::string text = std::move(readError_);
    readError_.clear();
    return text;
  }

private:
  int knownRows() const { return static_cast<int>(std::min<std::int64_t>(query_.rowCount(), INT_MAX)); }

  void failRead(const char* text) const {
    if (!readError_.empty()) return;
    readError_ = *text ? text : "Unknown error";
    QTimer::singleShot(0, parent(), readFailed_);
  }

  BrowserQuery& query_;
  const ReadProgress& progress_;
  std::function<void()> readFailed_;
  int rows_ = 0;
  int columns_ = 0;
  int marked_ = -1;
  mutable std::string readError_;
};

TfObserwacje::TfObserwacje(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfObserwacje>()) {
  useFormFont(this);
  ui->setupUi(this);
  setWindowFlag(Qt::Window);
  // Captions take the size of their text; the column list keeps clear of a wider caption before it.
  for (QLabel* label : {ui->Label2, ui->Label3}) label->adjustSize();
  ui->Label3->move(std::max(ui->Label3->x(), ui->Label2->geometry().right() + 9), ui->Label3->y());

  ui->bbShow->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  ui->bbExportToExcel->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->bbZamknij->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  const std::pair<QAbstractButton*, QStyle::StandardPixmap> pictures[] = {
      {ui->nbFirst, QStyle::SP_MediaSkipBackward}, {ui->nbPrior, QStyle::SP_MediaSeekBackward},
      {ui->nbNext, QStyle::SP_MediaSeekForward},   {ui->nbLast, QStyle::SP_MediaSkipForward},
      {ui->nbDelete, QStyle::SP_TrashIcon},        {ui->nbRefresh, QStyle::SP_BrowserReload}};
  for (const auto& [button, picture] : pictures) {
    button->setIcon(style()->standardIcon(picture));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

  model_ = new BrowserModel(ZQuery1_, progress_, [this] { reportReadError(); }, this);
  ZQuery1_.setProgress([this] { return progress_.keepGoing(); });
  QTableView* grid = ui->DBGrid1;
  grid->setModel(model_);
  QHeaderView* titles = grid->horizontalHeader();
  QFont bold = titles->font();
  bold.setBold(true);
  titles->setFont(bold);
  titles->setSectionsMovable(true);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  titles->setHighlightSections(false);
  grid->verticalHeader()->setFixedWidth(kIndicatorWidth);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  // The current row stays highlighted when the grid loses the focus.
  QPalette palette = grid->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  grid->setPalette(palette);
  grid->viewport()->installEventFilter(this);
  grid->setFocus();

  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { gridRowChanged(current.isValid() ? current.row() : -1); });
  connect(ui->bbShow, &QPushButton::clicked, this, &TfObserwacje::bbShowClick);
  connect(ui->bbExportToExcel, &QPushButton::clicked, this, &TfObserwacje::bbExportToExcelClick);
  connect(ui->bbZamknij, &QPushButton::clicked, this, &TfObserwacje::bbZamknijClick);
  connect(ui->nbFirst, &QToolButton::clicked, this, [this] { navigate(&BrowserQuery::first); });
  connect(ui->nbPrior, &QToolButton::clicked, this, [this] { navigate(&BrowserQuery::prior); });
  connect(ui->nbNext, &QToolButton::clicked, this, [this] { navigate(&BrowserQuery::next); });
  connect(ui->nbLast, &QToolButton::clicked, this, [this] { navigate(&BrowserQuery::last); });
  connect(ui->nbDelete, &QToolButton::clicked, this, &TfObserwacje::deleteRecord);
  connect(ui->nbRefresh, &QToolButton::clicked, this, [this] {
    guarded(this, [&] { act(Sync::reload, ReadProgress::kReading, [&] { ZQuery1_.refresh(); }); });
  });

  ZQuery1_.setDecimalSeparator(QLocale::system().decimalPoint().toStdString());
  updateNavigator();
  FormCreate();
}

TfObserwacje::~TfObserwacje() = default;

void TfObserwacje::FormCreate() {
  guarded(this, [&] {
    ZConnection1_.setDatabasePath(databasePath(SettingsFile(settingsFilePath())));
  });
}

void TfObserwacje::FormPaint() {
  if (readFailed_) return;
  guarded(this, [&] { act(Sync::rebuild, ReadProgress::kReading, [&] { ZQuery1_.rerun(); }); });
}

void TfObserwacje::bbShowClick() {
  readFailed_ = false;
  guarded(this, [&] {
    act(Sync::rebuild, ReadProgress::kReading, [&] { ZQuery1_.show(memoText(ui->mQuery).toStdString()); });
  });
}

void TfObserwacje::bbExportToExcelClick() {
  guarded(this, [&] {
    const QHeaderView* titles = ui->DBGrid1->horizontalHeader();
    std::vector<int> order;
    for (int visual = 0; visual < titles->count(); ++visual) order.push_back(titles->logicalIndex(visual));
    if (act(Sync::move, ReadProgress::kExporting, [&] { exportCsv(ZQuery1_, order); }))
      messages().information(this, QString::fromUtf8(kExportDone));
  });
}

void TfObserwacje::bbZamknijClick() { close(); }

template <class Action>
bool TfObserwacje::act(Sync sync, const char* label, Action&& action) {
  if (progress_.running()) return false;
  progress_.begin(label);
  try {
    std::forward<Action>(action)();
  } catch (...) {
    const bool stopped = progress_.cancelled() && ZQuery1_.isOpen();
    progress_.end();
    syncGrid(sync);
    if (stopped) return false;
    throw;
  }
  progress_.end();
  syncGrid(sync);
  return true;
}

void TfObserwacje::syncGrid(Sync sync) {
  if (sync == Sync::rebuild || model_->columnCount() != static_cast<int>(ZQuery1_.columns().size())) {
    model_->rebuild();
    fillColumns(true);
  } else {
    model_->syncRows();
    if (sync == Sync::reload) model_->valuesChanged();
  }
  showCurrentRow();
  updateNavigator();
}

void TfObserwacje::showCurrentRow() {
  QTableView* grid = ui->DBGrid1;
  const int row = static_cast<int>(std::min<std::int64_t>(ZQuery1_.currentRow(), model_->rowCount() - 1));
  movingGrid_ = true;
  if (row < 0) {
    grid->selectionModel()->clear();
  } else {
    const QModelIndex index = model_->index(row, std::max(grid->currentIndex().column(), 0));
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
  }
  movingGrid_ = false;
  model_->markCurrent(row);
}

void TfObserwacje::gridRowChanged(int row) {
  if (movingGrid_ || row < 0) return;
  ZQuery1_.setCurrentRow(row);
  model_->markCurrent(row);
  updateNavigator();
}

void TfObserwacje::navigate(void (BrowserQuery::*step)()) {
  guarded(this, [&] { act(Sync::move, ReadProgress::kReading, [&] { (ZQuery1_.*step)(); }); });
}

void TfObserwacje::deleteRecord() {
  guarded(this, [&] {
    if (!ZQuery1_.isOpen() || ZQuery1_.currentRow() < 0) return;
    // A paint while the question is open would make the first row current, and OK would then delete
    // that row instead of the one the user asked about; paints wait until the deletion is done.
    holdPaints_ = true;
    struct Release {
      TfObserwacje* window;
      ~Release() {
        window->holdPaints_ = false;
        if (window->paintHeld_) {
          window->paintHeld_ = false;
          window->schedulePaint();
        }
      }
    } release{this};
    if (!messages().question(this, QStringLiteral("Delete record?"))) return;
    act(Sync::reload, ReadProgress::kDeleting, [&] { ZQuery1_.deleteCurrentRow(); });
  });
}

// A read of the result that failed counts as a failed run: reported once, the grid empty, and no
// paint runs the query again until "Pokaż".
void TfObserwacje::reportReadError() {
  const std::string text = model_->takeReadError();
  if (text.empty()) return;
  readFailed_ = true;
  ZQuery1_.close();
  syncGrid(Sync::rebuild);
  messages().error(this, QString::fromStdString(text));
}

void TfObserwacje::updateNavigator() {
  const bool open = ZQuery1_.isOpen();
  const std::int64_t row = ZQuery1_.currentRow();
  const bool atFirst = row <= 0;
  const bool atLast = row < 0 || (row + 1 >= ZQuery1_.rowCount() && ZQuery1_.allRowsKnown());
  ui->nbFirst->setEnabled(open && !atFirst);
  ui->nbPrior->setEnabled(open && !atFirst);
  ui->nbNext->setEnabled(open && !atLast);
  ui->nbLast->setEnabled(open && !atLast);
  ui->nbDelete->setEnabled(open && row >= 0);
  ui->nbRefresh->setEnabled(open);
}

// Columns fill the grid's width together: equal and in the result's order at each run, in proportion when
// the grid changes width.
void TfObserwacje::fillColumns(bool equal) {
  QHeaderView* titles = ui->DBGrid1->horizontalHeader();
  const int count = titles->count();
  if (count == 0) return;
  if (equal)
    for (int i = 0; i < count; ++i) titles->moveSection(titles->visualIndex(i), i);
  const int width = ui->DBGrid1->viewport()->width();
  std::vector<int> sizes(static_cast<std::size_t>(count), 1);
  if (!equal)
    for (int i = 0; i < count; ++i) sizes[static_cast<std::size_t>(i)] = std::max(titles->sectionSize(i), 1);
  long long total = 0;
  for (int size : sizes) total += size;
  int given = 0;
  for (int i = 0; i < count; ++i) {
    const int share = i + 1 == count ? width - given
                                     : static_cast<int>(static_cast<long long>(width) * sizes[static_cast<std::size_t>(i)] / total);
    titles->resizeSection(i, share);
    given += share;
  }
}

void TfObserwacje::schedulePaint() {
  // A paint while a read runs comes from its progress window, appearing or going away.
  if (paintPending_ || progress_.running()) return;
  paintPending_ = true;
  QTimer::singleShot(0, this, [this] {
    paintPending_ = false;
    if (holdPaints_) paintHeld_ = true;
    else if (isVisible() && !isMinimized()) FormPaint();
  });
}

bool TfObserwacje::event(QEvent* event) {
  switch (event->type()) {
  case QEvent::Show:
    if (!centred_ && fMain) {
      centred_ = true;
      centreOverMainWindow(this);
    }
    if (QWindow* window = windowHandle(); window && window != exposeSource_) {
      window->installEventFilter(this);
      exposeSource_ = window;
    }
    schedulePaint();
    break;
  case QEvent::WindowStateChange:
    schedulePaint();
    break;
  default:
    break;
  }
  return QWidget::event(event);
}

bool TfObserwacje::eventFilter(QObject* watched, QEvent* event) {
  if (watched == exposeSource_ && event->type() == QEvent::Expose && exposeSource_->isExposed())
    schedulePaint();
  else if (watched == ui->DBGrid1->viewport() && event->type() == QEvent::Resize)
    fillColumns(false);
  return QWidget::eventFilter(watched, event);
}

void TfObserwacje::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeControls();
  schedulePaint();
}

// Controls keep their distances to the window edges they are anchored to.
void TfObserwacje::placeControls() {
  const int dw = width() - 785;
  const int dh = height() - 488;
  auto place = [](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
  };
  place(ui->mQuery, 8, 40, 769 + dw, 50);
  place(ui->bbShow, 702 + dw, 96, 75, 30);
  place(ui->DBGrid1, 8, 144, 769 + dw, 248 + dh);
  place(ui->DBNavigator1, 8, 402 + dh, 241, 25);
  place(ui->bbExportToExcel, 625 + dw, 402 + dh, 152, 30);
  place(ui->bbZamknij, 702 + dw, 448 + dh, 75, 30);
}

} // namespace nocturo
