#pragma once
// The trend window ("温度趋势"): a non-modal window beside the main window that runs a
// TrendRun on the main window's exchange and shows it: start, pause and clear, the
// interval and the temperature read, the live chart with last, minimum, maximum and mean,
// the counters, and the CSV log. Closing it pauses the run and ends the log; it can be
// opened again any number of times and keeps its chart meanwhile.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "qt/qt_platform.h"
#include "qt/trend_chart.h"
#include "ui/frm_main.h"
#include "ui/trend_run.h"

namespace tqm::qt {

class TrendWindow : public QWidget {
 public:
  // Where a file is to go: what the user chose in a dialog, empty when cancelled. Tests
  // give their own.
  enum class FileKind { CsvLog, ChartPicture };
  using PathChooser = std::function<QString(FileKind kind)>;

  // A top-level window owned by `owner` (closed and destroyed with it), on `window`'s
  // exchange. The main window must outlive it.
  TrendWindow(QWidget* owner, frmMain& window, ITickCounter& ticks);
  // The same on a timer and calendar clock of the caller's (virtual time for pictures).
  TrendWindow(QWidget* owner, frmMain& window, ITickCounter& ticks, ITimer& timer,
              IWallClock& clock);
  ~TrendWindow() override;

  void SetPathChooser(PathChooser chooser) { choose_path_ = std::move(chooser); }

  // What the buttons do.
  void StartClicked();
  void PauseClicked();
  void ClearClicked();
  void LogClicked();
  void StopLogClicked();
  void SavePictureClicked();
  // The log into `path`; false (and the reason shown) when it cannot be written.
  bool StartLogTo(const QString& path);
  bool SavePicture(const QString& path);

  TrendRun& Run() { return *run_; }
  TrendChart& Chart() { return *chart_; }
  // A labelled value by its object name ("trendRequests", "trendMean", ...).
  QLabel* Value(const QString& name) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void Refresh();
  void ShowNotice(const QString& text);

  QtTimer own_timer_;
  QtWallClock own_clock_;
  std::unique_ptr<TrendRun> run_;
  PathChooser choose_path_;
  TrendChart* chart_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* log_ = nullptr;
  QPushButton* stop_log_ = nullptr;
  QPushButton* picture_ = nullptr;
  QDoubleSpinBox* interval_ = nullptr;
  QComboBox* quantity_ = nullptr;
  QLabel* notice_ = nullptr;
  QLabel* alarm_ = nullptr;
  QLabel* log_name_ = nullptr;
  std::map<QString, QLabel*> values_;
  QString own_notice_;  // a refusal of the window's own (a file that cannot be written)
  ScopedConnection changed_;
};

}  // namespace tqm::qt
