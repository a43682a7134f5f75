#pragma once

#include "browser/browser_query.h"
#include "core/sqlite.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <string>

class QProgressDialog;
class QWindow;

namespace Ui {
class TfObserwacje;
}

namespace nocturo {

class BrowserModel;

// Watches the reads that the window starts: one that takes longer than kDelayMs opens a progress window,
// where "Anuluj" or Esc stops the read at once.
class ReadProgress {
public:
  static constexpr int kDelayMs = 500;
  static constexpr const char* kReading = "Trwa odczyt wyniku zapytania…";
  static constexpr const char* kDeleting = "Trwa sprawdzanie i usuwanie wiersza…";
  static constexpr const char* kExporting = "Trwa eksport wyniku…";
  static constexpr const char* kCancel = "Anuluj";

  explicit ReadProgress(QWidget* window);
  ~ReadProgress();
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;

  void begin(const char* label);
  void end();
  bool running() const { return running_; }
  bool cancelled() const { return cancelled_; }
  // Asked by the query while the engine works; false once the user has stopped the read.
  bool keepGoing();

private:
  QWidget* window_;
  const char* label_ = kReading;
  bool running_ = false;
  bool cancelled_ = false;
  QElapsedTimer clock_;         // since the read began
  qint64 eventsHandled_ = 0;    // when events were last handled, on that clock
  std::unique_ptr<QProgressDialog> dialog_;
};

// The browser window: SQL typed by the user over the observation database, its result in a grid, a
// navigator over the result and the CSV export.
class TfObserwacje : public QWidget {
  Q_OBJECT

public:
  explicit TfObserwacje(QWidget* parent = nullptr);
  ~TfObserwacje() override;

  // The browser's own connection to the observation database.
  Connection& ZConnection1() { return ZConnection1_; }
  // The browser's query: its text, result and current row.
  BrowserQuery& ZQuery1() { return ZQuery1_; }

  // Create handler: the database path from the settings file into ZConnection1.
  void FormCreate();
  // Paint handler: runs the query text again.
  void FormPaint();

  // Slots of the controls.
  void bbShowClick();
  void bbExportToExcelClick();
  void bbZamknijClick();

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  enum class Sync { rebuild, reload, move };

  void schedulePaint();
  // Runs an action of the query under the read's progress window, then brings the grid and the navigator
  // in line with the query's result, also when the action fails. Nothing runs while another read does.
  // False when the action did not end: the user stopped it (the query still open: nothing to report) or
  // another read was running.
  template <class Action>
  bool act(Sync sync, const char* label, Action&& action);
  void syncGrid(Sync sync);
  void fillColumns(bool equal);
  void showCurrentRow();
  void gridRowChanged(int row);
  void navigate(void (BrowserQuery::*step)());
  void deleteRecord();
  void reportReadError();
  void updateNavigator();
  void placeControls();

  std::unique_ptr<Ui::TfObserwacje> ui;
  Connection ZConnection1_;
  BrowserQuery ZQuery1_{ZConnection1_};
  ReadProgress progress_{this};
  BrowserModel* model_ = nullptr;
  bool paintPending_ = false;
  bool centred_ = false;
  bool readFailed_ = false;   // a read of the result failed: no paint runs the query until "Pokaż"
  bool movingGrid_ = false;   // the window itself is moving the grid's current row
  bool holdPaints_ = false;   // paints wait (while the deletion question is open)
  bool paintHeld_ = false;    // a paint came while they waited
  QWindow* exposeSource_ = nullptr;
};

} // namespace nocturo
