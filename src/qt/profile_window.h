#pragma once
// The profiles' window: "保存配置…" reads the module in "站地址" into a JSON profile file
// (the format of `tqm26-cli dump`), "应用配置…" writes a profile file to that module or to
// the modules ticked in the bus window (ui/profile_work.h). The window shows the report as
// it grows; "继续" goes on after a module that stopped answering, "取消" stops after the
// exchange on the line.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/event.h"
#include "platform/wall_clock.h"
#include "ui/profile_work.h"

namespace tqm::qt {

class ProfileWindow : public QWidget {
 public:
  enum class FileKind { SaveProfile, OpenProfile };
  // The file chosen in a dialog (tests give their own): empty when cancelled.
  using PathChooser = std::function<QString(FileKind kind)>;

  ProfileWindow(QWidget* owner, frmMain& window, BusSession& session, IWallClock& clock);
  ~ProfileWindow() override;

  void SetPathChooser(PathChooser chooser) { choose_path_ = std::move(chooser); }

  // Ask for the file, then read or write; the window shows what happens.
  void SaveProfile();
  void ApplyProfile(std::vector<uint8_t> stations);
  bool SaveProfileTo(const QString& path);
  bool ApplyProfileFrom(const QString& path, std::vector<uint8_t> stations);

  ProfileWork& Work() { return *work_; }
  QString ReportText() const { return report_->toPlainText(); }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Retranslate();
  void Refresh();
  void Begin(const QString& title);
  void Say(const QString& text);

  std::unique_ptr<ProfileWork> work_;
  PathChooser choose_path_;
  QLabel* title_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QPushButton* go_on_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  QString own_lines_;  // the window's own lines (files), after the work's report
  ScopedConnection changed_;
};

}  // namespace tqm::qt
