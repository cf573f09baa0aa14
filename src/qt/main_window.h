#pragma once
// The main window on Qt Widgets: it builds every control of the window's control table at
// its designed place, implements IMainView for the window logic (frmMain) and carries the
// expert view, which shows the hidden panels, commands and port settings in a larger window.
// The expert view fits the screen it opens on: where the screen is too small, the strip of
// extra panels scrolls sideways. The window's texts follow the language (qt/language.h).

#include <QAction>
#include <QActionGroup>
#include <QRect>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "qt/language.h"
#include "qt/qt_platform.h"
#include "serial/serial_layer.h"
#include "ui/main_view.h"

namespace tqm {
class frmMain;
}

namespace tqm::qt {

class TrendWindow;
class BusLink;
class BusWindow;
class ProfileWindow;
class CalibrationWindow;

class MainWindow : public QWidget, public IMainView {
 public:
  // The settings store holds "Config" for the logic and "View" for the expert view and the
  // language. A null `messages` shows Qt message boxes over this window; a null `language`
  // gives the window a language switch of its own over the same settings.
  MainWindow(ISerialLayer& layer, ITickCounter& ticks, ISettingsStore& settings,
             IMessageBox* messages = nullptr, LanguageSwitch* language = nullptr);
  ~MainWindow() override;

  // Shows the window without waiting; the first call runs the logic's Load first.
  void ShowWindow();
  bool Loaded() const { return loaded_; }

  bool ExpertView() const { return expert_; }
  // Switches the view and remembers the choice for the next start.
  void SetExpertView(bool on);
  QAction& ExpertAction() { return *expert_action_; }
  // The context menu's language entries: "中文" and "English".
  QAction& LanguageAction(Language language);
  LanguageSwitch& Languages() { return *language_; }

  // Where the window may stand: the available geometry of its screen by default. The
  // expert view fits into it (down to 1024 x 768).
  void SetScreenArea(std::function<QRect()> area);
  // The scrolling strip of the expert view's extra panels.
  QScrollArea& ExpertStrip() { return *strip_; }
  // "关于" (F1) in the context menu: opens the About box.
  QAction& AboutAction() { return *about_action_; }

  // The trend window (context menu "温度趋势", Ctrl+T): made at its first opening, kept
  // until this window goes. nullptr before.
  void OpenTrend();
  TrendWindow* Trend() { return trend_.get(); }
  QAction& TrendAction() { return *trend_action_; }

  // The bus window (context menu "总线", Ctrl+B), the profiles' window ("保存配置…",
  // "应用配置…") and the calibration assistant ("传感器温度校准…"): made at their first
  // opening, kept until this window goes; their work shares one hold on the port (BusLink).
  void OpenBus();
  void SaveProfile();
  void ApplyProfile();
  void OpenCalibration();
  BusWindow* Bus() { return bus_.get(); }
  ProfileWindow& Profiles();
  CalibrationWindow* Calibration() { return calibration_.get(); }
  QAction& BusAction() { return *bus_action_; }
  QAction& SaveProfileAction() { return *save_profile_action_; }
  QAction& ApplyProfileAction() { return *apply_profile_action_; }
  QAction& CalibrationAction() { return *calibration_action_; }

  // The monitor's own context menu: save its text to a file, and local times on its lines.
  // The path chooser asks where to save (a file dialog; tests give their own): empty when
  // cancelled.
  using PathChooser = std::function<QString()>;
  void SetMonitorPathChooser(PathChooser chooser) { choose_monitor_path_ = std::move(chooser); }
  void SaveMonitorAs();
  bool SaveMonitorTo(const QString& path);
  void SetMonitorTimes(bool on);
  QAction& MonitorTimesAction() { return *monitor_times_action_; }

  // The widget of a control of the table (or an expert-view caption), else nullptr.
  QWidget* Control(std::string_view name) const;
  frmMain& Logic() { return *logic_; }

  // IMainView
  ITextBox* TextBox(std::string_view name) override;
  IListBox* List(std::string_view name) override;
  IButton* Button(std::string_view name) override;
  IShape* Shape(std::string_view name) override;
  ITimer& Timer(std::string_view name) override;
  IMessageBox& MessageBox() override { return *messages_; }
  IEventPump& Pump() override { return *pump_; }
  ISettingsStore& Settings() override { return settings_; }
  char DecimalSeparator() const override;
  const ITranslator& Texts() const override { return texts_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildExpertLabels();
  void BuildActions();
  void ApplyShortcuts();
  void Retranslate();
  void ShowPortToolTip();
  void BuildWindowActions();
  BusLink& Link();
  void BuildMonitorMenu();
  void ApplyView();
  QSize ExpertSize();
  void Centre();
  void Unload();

  ISettingsStore& settings_;
  tqm::QtTexts texts_;
  std::unique_ptr<LanguageSwitch> own_language_;
  LanguageSwitch* language_;
  std::unique_ptr<IMessageBox> own_messages_;
  IMessageBox* messages_;
  std::unique_ptr<ITimer> timer_pc_comm_;
  std::unique_ptr<ITimer> timer1_;
  std::unique_ptr<IEventPump> pump_;
  std::map<std::string, QWidget*, std::less<>> widgets_;
  std::map<std::string, std::unique_ptr<ITextBox>, std::less<>> text_boxes_;
  std::map<std::string, std::unique_ptr<IListBox>, std::less<>> lists_;
  std::map<std::string, std::unique_ptr<IButton>, std::less<>> buttons_;
  std::map<std::string, IShape*, std::less<>> shapes_;
  QAction* expert_action_ = nullptr;
  QActionGroup* language_group_ = nullptr;
  std::map<Language, QAction*> language_actions_;
  QScrollArea* strip_ = nullptr;
  QWidget* strip_panels_ = nullptr;
  std::function<QRect()> screen_area_;
  QAction* trend_action_ = nullptr;
  QAction* bus_action_ = nullptr;
  QAction* save_profile_action_ = nullptr;
  QAction* apply_profile_action_ = nullptr;
  QAction* calibration_action_ = nullptr;
  QAction* monitor_save_action_ = nullptr;
  QAction* monitor_times_action_ = nullptr;
  PathChooser choose_monitor_path_;
  QtWallClock wall_clock_;
  ITickCounter& ticks_;
  QAction* about_action_ = nullptr;
  bool expert_ = false;
  bool loaded_ = false;
  bool unloaded_ = false;
  std::unique_ptr<frmMain> logic_;
  // After the logic: it runs on the logic's exchange and goes first.
  std::unique_ptr<TrendWindow> trend_;
  // The bus work's hold on the port, then the windows whose work goes through it (they go
  // first, then the hold, then the logic).
  std::unique_ptr<BusLink> bus_link_;
  std::unique_ptr<BusWindow> bus_;
  std::unique_ptr<ProfileWindow> profiles_;
  std::unique_ptr<CalibrationWindow> calibration_;
};

// "TQM26 调试软件 WWW.OSTREVIN.EXAMPLE V1.0", in the current language.
QString MainCaption();

}  // namespace tqm::qt
