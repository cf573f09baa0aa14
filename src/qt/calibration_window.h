#pragma once
// The calibration assistant's window ("传感器温度校准", ui/calibration.h): the station comes
// from the main window's "站地址"; the technician enters the reference temperature, the
// number of readings and the spread allowed, clicks "测量", reads mean, spread and the
// proposed offset, and clicks "写入校准" to write it and see the error left. Every
// calibration written is appended to a CSV log, whose file the window shows and the user
// may change (setting Calibration/LogFile; ~/tqm26-calibration.csv by default).

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "platform/event.h"
#include "platform/wall_clock.h"
#include "ui/calibration.h"
#include "ui/control_interfaces.h"

namespace tqm::qt {

class CalibrationWindow : public QWidget {
 public:
  // The log file chosen in a dialog (tests give their own): empty when cancelled.
  using PathChooser = std::function<QString()>;

  CalibrationWindow(QWidget* owner, frmMain& window, BusSession& session, IWallClock& clock,
                    ISettingsStore& settings);
  ~CalibrationWindow() override;

  void SetPathChooser(PathChooser chooser) { choose_path_ = std::move(chooser); }

  void MeasureClicked();
  void WriteClicked();
  void CancelClicked();
  void ChooseLogClicked();
  // Calibrations are appended to `path` from now on (and the choice is kept).
  bool UseLog(const QString& path);
  QString LogPath() const { return log_path_; }

  CalibrationRun& Run() { return *run_; }
  QLineEdit& Reference() { return *reference_; }
  QSpinBox& Samples() { return *samples_; }
  QLineEdit& SpreadBound() { return *bound_; }
  // A figure by its object name ("calMean", "calSpread", ...).
  QLabel* Value(const QString& name) const;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void Retranslate();
  void Refresh();

  frmMain& window_;
  ISettingsStore& settings_;
  std::unique_ptr<CalibrationRun> run_;
  PathChooser choose_path_;
  QString log_path_;
  QString log_problem_;
  QLabel* station_ = nullptr;
  QLineEdit* reference_ = nullptr;
  QSpinBox* samples_ = nullptr;
  QLineEdit* bound_ = nullptr;
  QPushButton* measure_ = nullptr;
  QPushButton* write_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* choose_log_ = nullptr;
  QLabel* log_name_ = nullptr;
  QLabel* notice_ = nullptr;
  std::map<QString, QLabel*> values_;
  std::map<QString, QLabel*> captions_;
  QLabel* reference_caption_ = nullptr;
  QLabel* samples_caption_ = nullptr;
  QLabel* bound_caption_ = nullptr;
  ScopedConnection changed_;
};

}  // namespace tqm::qt
