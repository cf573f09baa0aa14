#pragma once
// The bus window ("总线", Ctrl+B): a non-modal window beside the main window that scans
// the station addresses A..B of the open port's bus (ui/bus_panel.h) with a progress bar,
// the estimated time left and a cancel button, and lists the modules found: station, sensor
// type, temperature, module temperature, ID and a note for a station whose replies collide.
// The table can be read again and saved as CSV; picking a row (a click, or Enter on it) puts
// its station into the main window's "站地址", and the ticked rows are what "应用配置…"
// writes a profile to.
// Closing the window cancels its work and keeps the table.

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/event.h"
#include "ui/bus_panel.h"

namespace tqm::qt {

class BusWindow : public QWidget {
 public:
  // Where the CSV goes (a file dialog; tests give their own): empty when cancelled.
  using PathChooser = std::function<QString()>;
  // What "应用配置…" does with the ticked stations (the main window's profile window).
  using ApplyToStations = std::function<void(std::vector<uint8_t> stations)>;

  BusWindow(QWidget* owner, frmMain& window, BusSession& session, ApplyToStations apply);
  ~BusWindow() override;

  void SetPathChooser(PathChooser chooser) { choose_path_ = std::move(chooser); }

  void ScanClicked();
  void CancelClicked();
  void RefreshClicked();
  void SaveCsvClicked();
  void ApplyClicked();
  bool SaveCsv(const QString& path);

  BusPanel& Panel() { return *panel_; }
  QTableWidget& Table() { return *table_; }
  // The first and last station of the scan.
  QSpinBox& First() { return *first_; }
  QSpinBox& Last() { return *last_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildControls();
  void Retranslate();
  void Refresh();
  void FillTable();
  void ShowNotice(const QString& text);

  std::unique_ptr<BusPanel> panel_;
  ApplyToStations apply_;
  PathChooser choose_path_;
  QLabel* range_label_ = nullptr;
  QLabel* to_label_ = nullptr;
  QSpinBox* first_ = nullptr;
  QSpinBox* last_ = nullptr;
  QPushButton* scan_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* apply_button_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progress_text_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* notice_ = nullptr;
  QString own_notice_;  // a refusal or a file problem of the window's own
  bool filling_ = false;
  ScopedConnection changed_;
};

}  // namespace tqm::qt
