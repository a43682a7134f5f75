#pragma once

#include "browser/browser_query.h"
#include "core/sqlite.h"

#include <QWidget>

#include <memory>
#include <string>

class QWindow;

namespace Ui {
class TfObserwacje;
}

namespace nocturo {

class BrowserModel;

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
  // Runs an action of the query, then brings the grid and the navigator in line with the query's
  // result, also when the action fails.
  template <class Action>
  void act(Sync sync, Action&& action);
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
