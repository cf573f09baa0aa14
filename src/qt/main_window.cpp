/*
 * Builds the main window's widgets from the control table and its layout, hands them to the window
 * logic (frmMain) through the IMainView lookups, and carries the context menu, shortcuts, language
 * switching and the expert view. The constructor's order matters: controls and expert captions
 * first, then the base actions, the saved view, the logic, the window entries, the monitor menu,
 * the shortcuts (matched by action name) and the texts. The name-keyed maps widgets_, text_boxes_,
 * lists_, buttons_ and shapes_ are shared by Retranslate, ApplyView and the lookups. The helper
 * windows are made at first use and share one BusLink. ShowWindow runs the logic's Load once, and
 * close or destruction runs Unload once.
 */
#include "qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtGlobal>

#include "qt/about_box.h"
#include "qt/bus_link.h"
#include "qt/bus_window.h"
#include "qt/calibration_window.h"
#include "qt/profile_window.h"
#include "qt/list_box.h"
#include "qt/main_layout.h"
#include "qt/qt_platform.h"
#include "qt/small_adapters.h"
#include "qt/splash_art.h"
#include "qt/text_box.h"
#include "qt/trend_window.h"
#include "ui/app_info.h"
#include "ui/frm_main.h"
#include "ui/main_controls.h"

namespace tqm::qt {
namespace {

// Takes the length explicitly, because a string_view need not end in a null character.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Works on maps with a transparent comparator (std::less<>), so a string_view finds a std::string
// key without building one. &*it->second gives a raw pointer both for unique_ptr values and for
// plain pointer values; an absent name gives nullptr.
template <typename Map>
auto* Lookup(const Map& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &*it->second;
}

// Settings keys of the view section; their values are stored as "1" or "0", and only "1" counts as
// on.
constexpr const char* kViewSection = "View";
constexpr const char* kExpertKey = "Expert";
constexpr const char* kMonitorTimesKey = "MonitorTimes";
constexpr const char* kContext = "frmMain";
// Properties of the windows' entries in the context menu: their texts as written, for
// each change of language.
constexpr const char* kSourceCaption = "tqmSourceCaption";
constexpr const char* kSourceToolTip = "tqmSourceToolTip";

// The window's shortcuts, one row per action (by the action's object name). They work
// with the focus anywhere in the window: a text box does not take their keys for itself.
struct ShortcutRow {
  const char* action;
  QKeyCombination keys;
};
// ApplyShortcuts gives these keys to the actions, and eventFilter keeps them from text boxes, so
// one row here serves both.
constexpr ShortcutRow kShortcuts[] = {
    {"expertView", Qt::CTRL | Qt::Key_E},
    {"trendAction", Qt::CTRL | Qt::Key_T},
    {"busAction", Qt::CTRL | Qt::Key_B},
    {"aboutAction", QKeyCombination(Qt::Key_F1)},
};

// A text of the control table in the current language; the control's name tells apart
// the few texts that need two translations.
QString TableText(std::string_view text, std::string_view control) {
  // Copied because translate needs null-terminated strings; the control name goes in as the
  // disambiguation.
  const std::string source(text), name(control);
  return QCoreApplication::translate(kContext, source.c_str(), name.c_str());
}

// A text of this window's own menus in the current language.
QString WindowText(const char* text) {
  return QCoreApplication::translate("tqm::qt::MainWindow", text);
}

}  // namespace

// The translated caption, then the maker's address in upper case, a space and the version text;
// Retranslate rebuilds it at each change of language.
QString MainCaption() {
  return Tr("frmMain", "TQM26 调试软件 ") + FromView(kMakerUrl).toUpper() + QStringLiteral(" ") +
         FromView(kVersionText);
}

// An injected message box or language switch is used as given; for a null one the window owns its
// own (own_*), declared before its raw pointer in the header so the pointer is set from an object
// already built.
MainWindow::MainWindow(ISerialLayer& layer, ITickCounter& ticks, ISettingsStore& settings,
                       IMessageBox* messages, LanguageSwitch* language)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      settings_(settings),
      own_language_(language ? nullptr : std::make_unique<LanguageSwitch>(settings)),
      language_(language ? language : own_language_.get()),
      own_messages_(messages ? nullptr : std::make_unique<QtMessageBox>(this)),
      messages_(messages ? messages : own_messages_.get()),
      timer_pc_comm_(std::make_unique<QtTimer>()),
      timer1_(std::make_unique<QtTimer>()),
      pump_(std::make_unique<QtEventPump>()),
      ticks_(ticks) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowIcon(AppIcon());
  setFont(MakeFont(kWindowFont));
  // Falls back to the primary screen before the window has one; with no screen at all it gives an
  // empty rectangle, which ExpertSize and Centre treat as unknown.
  screen_area_ = [this] {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
  };
  // The expert view's extra panels live in this strip, which scrolls where the screen is
  // too narrow for them; the shipped view keeps them on the window, hidden.
  strip_ = new QScrollArea(this);
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  strip_panels_ = new QWidget;
  strip_->setWidget(strip_panels_);
  strip_->hide();
  // The widgets and the strip must exist before ApplyView places them and before the logic looks
  // anything up.
  BuildControls();
  BuildExpertLabels();
  BuildActions();

  // Any stored value but "1", including a missing one, starts the shipped view.
  expert_ = settings_.Read(kViewSection, kExpertKey, "0") == "1";
  // Runs before the logic exists: it only moves, shows or hides widgets and sets the fixed size.
  ApplyView();

  // The logic is given this window as its view, so every control it may ask for is built by now.
  logic_ = std::make_unique<frmMain>(*this, layer, ticks);
  // After BuildActions, because the window entries are inserted after the expert view's entry.
  BuildWindowActions();
  BuildMonitorMenu();
  // Last of the actions, since it finds them by object name; an action made later would get no
  // key.
  ApplyShortcuts();
  Retranslate();
  // Sees the keys of every widget first, so a text box cannot keep the window's shortcuts.
  qApp->installEventFilter(this);
}

// The filter goes first so no key event reaches a half-destroyed window. Then the windows that
// work through the bus hold, the hold, Unload (a no-op if close already ran it or nothing was
// loaded), the trend window and finally the logic they all use.
MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  calibration_.reset();
  profiles_.reset();
  bus_.reset();
  bus_link_.reset();
  Unload();
  trend_.reset();
  logic_.reset();
}

// With ActionsContextMenu, the order of addAction is the menu's order: expert view, separator,
// about, separator, languages.
void MainWindow::BuildActions() {
  expert_action_ = new QAction(this);
  expert_action_->setObjectName(QStringLiteral("expertView"));
  expert_action_->setCheckable(true);
  addAction(expert_action_);
  // SetExpertView ignores a toggle to the state already shown, so ApplyView's silent re-check
  // cannot loop back here.
  QObject::connect(expert_action_, &QAction::toggled, this, [this](bool on) { SetExpertView(on); });

  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  about_action_ = new QAction(this);
  about_action_->setObjectName(QStringLiteral("aboutAction"));
  addAction(about_action_);
  QObject::connect(about_action_, &QAction::triggered, this, [this] { OpenAboutBox(this); });

  auto* languages = new QAction(this);
  languages->setSeparator(true);
  addAction(languages);
  // Each language by its own name, so a user who reads only one of them finds it.
  language_group_ = new QActionGroup(this);
  // The group is exclusive, so checking one language unchecks the other.
  for (const auto& [language, name] : {std::pair{Language::Chinese, QStringLiteral("中文")},
                                       std::pair{Language::English, QStringLiteral("English")}}) {
    auto* action = new QAction(name, language_group_);
    action->setCheckable(true);
    action->setChecked(language_->Current() == language);
    addAction(action);
    language_actions_[language] = action;
    QObject::connect(action, &QAction::triggered, this, [this, language = language] {
      // A failed choice warns and keeps the language that was current.
      if (!language_->Choose(language)) {
        messages_->Show(Tr("Messages", "无法载入英文界面，仍使用中文。").toStdString(),
                        MessageIcon::Warning, {});
      }
      // Checks the language actually current, so after a failure the previous entry is checked
      // again rather than the clicked one.
      language_actions_[language_->Current()]->setChecked(true);
      // Qt tells the windows by a posted event; this window changes before the menu closes.
      Retranslate();
    });
  }
  setContextMenuPolicy(Qt::ActionsContextMenu);

}

// Each row gives its keys to every action with that object name; a row whose action does not exist
// does nothing. WindowShortcut makes the keys work wherever the focus is inside this window.
void MainWindow::ApplyShortcuts() {
  for (const ShortcutRow& row : kShortcuts) {
    for (QAction* action : actions()) {
      if (action->objectName() != QLatin1String(row.action)) continue;
      action->setShortcut(QKeySequence(row.keys));
      action->setShortcutContext(Qt::WindowShortcut);
    }
  }
}

QAction& MainWindow::LanguageAction(Language language) {
  return *language_actions_.at(language);
}

// The casts rely on BuildControls having made exactly that widget class for each control kind.
void MainWindow::Retranslate() {
  setWindowTitle(MainCaption());
  for (const ControlSpec& entry : MainControls()) {
    QWidget* widget = Lookup(widgets_, entry.name);
    if (!widget) continue;
    const QString caption = TableText(entry.caption, entry.name);
    switch (entry.kind) {
      case ControlKind::Label:
        static_cast<QLabel*>(widget)->setText(caption);
        break;
      case ControlKind::Panel:
        static_cast<QGroupBox*>(widget)->setTitle(caption);
        break;
      case ControlKind::Button:
        static_cast<QPushButton*>(widget)->setText(caption);
        break;
      case ControlKind::List:
      case ControlKind::EditableList: {
        auto* combo = static_cast<QComboBox*>(widget);
        // Only the first min(count, table items) entries get table texts; items the logic adds
        // beyond the table keep their own text.
        for (int i = 0; i < combo->count() && i < static_cast<int>(entry.items.size()); ++i) {
          combo->setItemText(i, TableText(entry.items[static_cast<std::size_t>(i)], entry.name));
        }
        // An editable list with nothing chosen shows its own text ("请选择").
        if (combo->isEditable() && combo->currentIndex() < 0 && !combo->currentText().isEmpty())
          combo->setEditText(caption);
        break;
      }
      case ControlKind::TextBox:
      case ControlKind::MultiLineTextBox:
      case ControlKind::Shape:
        break;  // their text is what they show, not a caption
    }
    if (!entry.tooltip.empty()) widget->setToolTip(TableText(entry.tooltip, entry.name));
  }
  // Expert captions are translated even while hidden, so they are current when the view switches.
  for (const ExpertLabel& label : ExpertLabels()) {
    if (auto* widget = static_cast<QLabel*>(Lookup(widgets_, label.name)))
      widget->setText(TableText(label.caption, label.name));
  }
  expert_action_->setText(Tr("frmMain", "专家视图"));
  expert_action_->setToolTip(Tr("frmMain", "显示全部参数面板 (Ctrl+E)"));
  about_action_->setText(Tr("frmMain", "关于"));
  // The windows' entries keep their source texts (BuildWindowActions).
  for (QAction* action : actions()) {
    const QVariant caption = action->property(kSourceCaption);
    if (!caption.isValid()) continue;
    action->setText(WindowText(caption.toByteArray().constData()));
    action->setToolTip(WindowText(action->property(kSourceToolTip).toByteArray().constData()));
  }
  if (monitor_save_action_) monitor_save_action_->setText(WindowText("另存为…"));
  if (monitor_times_action_) monitor_times_action_->setText(WindowText("显示时间"));
  // The logic first refreshes each port item's tooltip, then ShowPortToolTip copies the selected
  // one onto the list and its panel.
  if (logic_) logic_->RefreshPortToolTips();
  ShowPortToolTip();
}

// With no port selected the tip is empty, which clears both tooltips.
void MainWindow::ShowPortToolTip() {
  auto* ports = static_cast<QComboBox*>(Lookup(widgets_, "ComboPort"));
  QWidget* panel = Lookup(widgets_, "Frame1");
  if (!ports || !panel) return;
  const int selected = ports->currentIndex();
  // The per-item text lives in the item's ToolTipRole data.
  const QString tip = selected < 0 ? QString() : ports->itemData(selected, Qt::ToolTipRole).toString();
  ports->setToolTip(tip);
  panel->setToolTip(tip);
}

// Qt sends LanguageChange after a translator is installed; this catches changes made elsewhere
// than the menu.
void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    Retranslate();
    // count guards the lookup, since operator[] would insert a null action for a language without
    // an entry.
    if (language_actions_.count(language_->Current()))
      language_actions_[language_->Current()]->setChecked(true);
  }
  QWidget::changeEvent(event);
}

// Installed on the application, it sees events of every widget, so it limits itself to this window
// and its descendants.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A text box claims Ctrl+E (end of line) and other keys for itself before any shortcut
  // sees them; for the window's own shortcuts, the window goes first.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == this || isAncestorOf(widget))) {
      // Compares the whole combination, modifiers included: Ctrl+E matches, a plain E does not.
      const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
      for (const ShortcutRow& row : kShortcuts) {
        if (QKeySequence(row.keys) == pressed) {
          // Leaving the override unaccepted means the text box does not claim the key, so the
          // shortcut system fires the action; returning true stops the box seeing the override.
          event->ignore();
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// QT_TRANSLATE_NOOP only marks the texts for extraction; they are translated at run time by
// WindowText, and their source texts are kept as properties so Retranslate can translate them
// again.
void MainWindow::BuildWindowActions() {
  // The window's context menu beyond the expert view: one row per window it opens.
  // Their keys are in the shortcut table (kShortcuts), by the action's name.
  struct WindowAction {
    QAction** action;
    const char* name;
    const char* caption;
    const char* tooltip;
    void (MainWindow::*open)();
  };
  const WindowAction rows[] = {
      {&trend_action_, "trendAction", QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "温度趋势"),
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow",
                         "连续读取温度：曲线、统计、计数和 CSV 记录 (Ctrl+T)"),
       &MainWindow::OpenTrend},
      {&bus_action_, "busAction", QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "总线"),
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow",
                         "扫描总线上的站地址，列出各模块，选择要操作的模块 (Ctrl+B)"),
       &MainWindow::OpenBus},
      {&save_profile_action_, "saveProfileAction",
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "保存配置…"),
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "把“站地址”中模块的全部参数保存为配置文件"),
       &MainWindow::SaveProfile},
      {&apply_profile_action_, "applyProfileAction",
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "应用配置…"),
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow",
                         "把配置文件写入“站地址”中的模块（只写不同的值，逐项读回核对）"),
       &MainWindow::ApplyProfile},
      {&calibration_action_, "calibrationAction",
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "传感器温度校准…"),
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "对照参考温度计算并写入传感器温度校准值"),
       &MainWindow::OpenCalibration},
  };
  // Placed after the expert view, before the rest of the menu.
  const QList<QAction*> menu = actions();
  // Menu order here is expert view, separator, about, ..., so the window entries land between the
  // expert view and the first separator.
  const qsizetype expert = menu.indexOf(expert_action_);
  // When the expert entry is missing or last, before is null and insertAction appends.
  QAction* before = expert >= 0 && expert + 1 < menu.size() ? menu[expert + 1] : nullptr;
  for (const WindowAction& row : rows) {
    auto* action = new QAction(WindowText(row.caption), this);
    action->setObjectName(QLatin1String(row.name));
    action->setToolTip(WindowText(row.tooltip));
    action->setProperty(kSourceCaption, QByteArray(row.caption));
    action->setProperty(kSourceToolTip, QByteArray(row.tooltip));
    // Each row is inserted before the same action, so the rows keep their table order.
    insertAction(before, action);
    QObject::connect(action, &QAction::triggered, this,
                     [this, open = row.open] { (this->*open)(); });
    *row.action = action;
  }
}

// The two actions are made even without a monitor, since Retranslate and SetMonitorTimes use them
// unconditionally.
void MainWindow::BuildMonitorMenu() {
  auto* monitor = qobject_cast<QPlainTextEdit*>(Control("txtMonitor"));
  monitor_save_action_ =
      new QAction(QCoreApplication::translate("tqm::qt::MainWindow", "另存为…"), this);
  monitor_times_action_ =
      new QAction(QCoreApplication::translate("tqm::qt::MainWindow", "显示时间"), this);
  monitor_times_action_->setCheckable(true);
  QObject::connect(monitor_save_action_, &QAction::triggered, this, [this] { SaveMonitorAs(); });
  QObject::connect(monitor_times_action_, &QAction::toggled, this,
                   [this](bool on) { SetMonitorTimes(on); });
  // Restores the saved choice; monitor_times_action_ must already exist because SetMonitorTimes
  // checks it.
  if (settings_.Read(kViewSection, kMonitorTimesKey, "0") == "1") SetMonitorTimes(true);
  // The default chooser, a save dialog from the home folder; SetMonitorPathChooser replaces it.
  choose_monitor_path_ = [this] {
    return QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("tqm::qt::MainWindow", "保存监视内容"), QDir::homePath(),
        QCoreApplication::translate("tqm::qt::MainWindow", "文本文件 (*.txt)"));
  };
  if (!monitor) return;
  // The editor's own menu (copy, select all, ...) with the two entries below it.
  monitor->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(monitor, &QWidget::customContextMenuRequested, this, [this, monitor](QPoint at) {
    // The standard menu is made per request and deleted after exec returns; the two added actions
    // belong to the window and survive it.
    std::unique_ptr<QMenu> menu(monitor->createStandardContextMenu(at));
    menu->addSeparator();
    menu->addAction(monitor_save_action_);
    menu->addAction(monitor_times_action_);
    menu->exec(monitor->viewport()->mapToGlobal(at));
  });
}

// Made at first use and shared, so bus, profiles and calibration work through one hold on the
// port.
BusLink& MainWindow::Link() {
  if (!bus_link_) bus_link_ = std::make_unique<BusLink>(*logic_);
  return *bus_link_;
}

// The bus window is made once; its callback passes the chosen stations to the profiles' window,
// creating that window if needed.
void MainWindow::OpenBus() {
  if (!bus_) {
    bus_ = std::make_unique<BusWindow>(this, *logic_, Link().Session(),
                                       [this](std::vector<uint8_t> stations) {
                                         Profiles().ApplyProfile(std::move(stations));
                                       });
  }
  bus_->show();
  bus_->raise();
  bus_->activateWindow();
}

ProfileWindow& MainWindow::Profiles() {
  if (!profiles_) {
    profiles_ = std::make_unique<ProfileWindow>(this, *logic_, Link().Session(), wall_clock_);
  }
  return *profiles_;
}

void MainWindow::SaveProfile() {
  Profiles().SaveProfile();
}

// Called from the menu with no stations from a bus scan.
void MainWindow::ApplyProfile() {
  Profiles().ApplyProfile({});
}

void MainWindow::OpenCalibration() {
  if (!calibration_) {
    calibration_ = std::make_unique<CalibrationWindow>(this, *logic_, Link().Session(),
                                                       wall_clock_, settings_);
  }
  calibration_->show();
  calibration_->raise();
  calibration_->activateWindow();
}

void MainWindow::OpenTrend() {
  if (!trend_) trend_ = std::make_unique<TrendWindow>(this, *logic_, ticks_);
  trend_->show();
  trend_->raise();
  trend_->activateWindow();
}

// An empty path, from a cancelled dialog or a missing chooser, writes nothing.
void MainWindow::SaveMonitorAs() {
  const QString path = choose_monitor_path_ ? choose_monitor_path_() : QString();
  if (!path.isEmpty()) SaveMonitorTo(path);
}

// Without a monitor box the file is written empty. Success needs the open, a write of every byte
// and the flush; any failure reports the native path and Qt's error text and returns false.
bool MainWindow::SaveMonitorTo(const QString& path) {
  ITextBox* box = TextBox("txtMonitor");
  QFile file(path);
  const std::string text = box ? box->Text() : std::string();
  const auto size = static_cast<qint64>(text.size());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      file.write(text.data(), size) == size && file.flush()) {
    return true;
  }
  // Through the window's gate, like every box of the window: never a second one open.
  logic_->ShowMessage((QCoreApplication::translate("tqm::qt::MainWindow", "无法保存监视内容：") +
                       QDir::toNativeSeparators(path) +
                       QCoreApplication::translate("tqm::qt::MainWindow", "：") +
                       file.errorString())
                          .toStdString(),
                      MessageIcon::Warning);
  return false;
}

// The logic stamps lines with the wall clock when given one, and with none when given null.
void MainWindow::SetMonitorTimes(bool on) {
  logic_->SetMonitorClock(on ? &wall_clock_ : nullptr);
  {
    // Blocks toggled so setting the check does not call this method again.
    const QSignalBlocker quiet(monitor_times_action_);
    monitor_times_action_->setChecked(on);
  }
  // Writes the setting only when it changes, so restoring it at start does not write it back.
  if (settings_.Read(kViewSection, kMonitorTimesKey, "0") != (on ? "1" : "0")) {
    settings_.Write(kViewSection, kMonitorTimesKey, on ? "1" : "0");
  }
}

// A control's panel must come before it in the table; a missing panel is warned about and the
// control goes onto the window instead.
void MainWindow::BuildControls() {
  for (const ControlSpec& entry : MainControls()) {
    QWidget* parent = this;
    if (!entry.parent.empty()) {
      parent = Lookup(widgets_, entry.parent);
      if (!parent) {
        qWarning("control %s: panel %s is missing", entry.name.data(), entry.parent.data());
        parent = this;
      }
    }
    const ControlLook* look = FindLook(entry.name);
    // Center in the layout centres both ways; anything else, or no layout entry, is left-aligned
    // and vertically centred.
    const Qt::Alignment align = look && look->align == TextAlign::Center
                                    ? Qt::AlignCenter
                                    : Qt::AlignLeft | Qt::AlignVCenter;
    QWidget* widget = nullptr;
    const std::string name(entry.name);
    switch (entry.kind) {
      case ControlKind::Label: {
        auto* label = new QLabel(FromView(entry.caption), parent);
        label->setAlignment(align);
        widget = label;
        break;
      }
      case ControlKind::Panel:
        widget = new QGroupBox(FromView(entry.caption), parent);
        break;
      case ControlKind::TextBox: {
        auto* edit = new QLineEdit(FromView(entry.caption), parent);
        edit->setAlignment(align);
        // Qt's parent owns the widget; the map owns the adapter the logic talks to.
        text_boxes_[name] = std::make_unique<LineTextBox>(*edit);
        widget = edit;
        break;
      }
      case ControlKind::MultiLineTextBox: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setPlainText(FromView(entry.caption));
        text_boxes_[name] = std::make_unique<MonitorTextBox>(*edit);
        widget = edit;
        break;
      }
      case ControlKind::List:
      case ControlKind::EditableList: {
        auto* combo = new QComboBox(parent);
        auto list = std::make_unique<ComboListBox>(*combo, entry.kind == ControlKind::EditableList,
                                                   std::string(entry.caption));
        for (std::string_view item : entry.items) list->AddItem(std::string(item));
        lists_[name] = std::move(list);
        // Keeps the tooltip of the port list and its panel on the selected port.
        if (entry.name == "ComboPort") {
          QObject::connect(combo, &QComboBox::currentIndexChanged, this,
                           [this] { ShowPortToolTip(); });
        }
        widget = combo;
        break;
      }
      case ControlKind::Button: {
        auto* button = new QPushButton(FromView(entry.caption), parent);
        buttons_[name] = std::make_unique<PushButton>(*button);
        widget = button;
        break;
      }
      case ControlKind::Shape: {
        auto* lamp = new LampWidget(parent, entry.fill_color);
        shapes_[name] = lamp;
        widget = lamp;
        break;
      }
    }
    widget->setObjectName(FromView(entry.name));
    if (look) {
      // The design's twips become pixels here; a control with no layout entry keeps Qt's default
      // geometry.
      widget->setGeometry(ToPixels(look->rect));
      widget->setFont(MakeFont(look->font));
      if (look->text_colour) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, ColourFromValue(*look->text_colour));
        widget->setPalette(palette);
      }
    } else {
      qWarning("control %s has no place in the layout", entry.name.data());
    }
    if (!entry.tooltip.empty()) widget->setToolTip(FromView(entry.tooltip));
    widget->setEnabled(entry.enabled_initially);
    widget->setVisible(entry.visible);
    widgets_[name] = widget;
  }
  // Buttons stay above the boxes they overlap: "CLR" reaches into the monitor's top edge.
  for (const auto& [name, button] : buttons_) {
    if (QWidget* widget = Lookup(widgets_, name)) widget->raise();
  }
}

// Made on the window and hidden; ApplyView shows them only in the expert view.
void MainWindow::BuildExpertLabels() {
  for (const ExpertLabel& entry : ExpertLabels()) {
    auto* label = new QLabel(TableText(entry.caption, entry.name), this);
    label->setObjectName(FromView(entry.name));
    label->setGeometry(ToPixels(entry.rect));
    label->setFont(MakeFont({"宋体", 10.5, false}));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->hide();
    widgets_[std::string(entry.name)] = label;
  }
}

// Moves only controls with an expert place. In the shipped view each goes back to its panel or the
// window at its designed place and visibility; in the expert view it goes onto the window, or into
// the strip when its expert left edge is at or past the shipped width.
void MainWindow::ApplyView() {
  const int strip_left = TwipsToPx(kExpertStripLeftTwips);
  for (const ControlLook& look : MainLayout()) {
    if (!look.expert) continue;
    const ControlSpec* entry = FindControl(look.name);
    QWidget* widget = Lookup(widgets_, look.name);
    if (!entry || !widget) continue;
    // A control of a shipped panel (the search button) comes out onto the window; the
    // extra panels go into the strip.
    QWidget* home = entry->parent.empty() ? this : Lookup(widgets_, entry->parent);
    const bool in_strip = look.expert->left >= kExpertStripLeftTwips;
    QWidget* parent = !expert_ ? home : in_strip ? strip_panels_ : this;
    // Reparents only on a real change; setParent hides a widget, which the setVisible below
    // undoes.
    if (parent && widget->parentWidget() != parent) widget->setParent(parent);
    QRect place = ToPixels(expert_ ? *look.expert : look.rect);
    // Strip controls are shifted to the strip's origin: an expert left of 9720 twips lands at 9720
    // − 6870 = 2850 twips inside the strip.
    if (expert_ && in_strip) place.translate(-strip_left, 0);
    widget->setGeometry(place);
    widget->setVisible(expert_ || entry->visible);
  }
  for (const ExpertLabel& label : ExpertLabels()) {
    if (QWidget* widget = Lookup(widgets_, label.name)) widget->setVisible(expert_);
  }
  if (expert_) {
    const QSize full = ToPixels(kExpertWidthTwips, kExpertHeightTwips);
    const QSize size = ExpertSize();
    // The panels' widget has the full width of the extra part, and the scroll area shows as much
    // of it as the fitted size leaves.
    strip_panels_->resize(full.width() - strip_left, full.height());
    strip_->setGeometry(strip_left, 0, size.width() - strip_left, size.height());
    strip_->show();
    setFixedSize(size);
  } else {
    strip_->hide();
    setFixedSize(ToPixels(kClientWidthTwips, kClientHeightTwips));
  }
  // Blocks toggled so a view applied from the settings does not call SetExpertView again.
  const QSignalBlocker quiet(expert_action_);
  expert_action_->setChecked(expert_);
}

// With no known screen area the whole designed expert size is used.
QSize MainWindow::ExpertSize() {
  const QRect area = screen_area_ ? screen_area_() : QRect();
  if (area.isEmpty()) return ToPixels(kExpertWidthTwips, kExpertHeightTwips);
  // The frame is known once the window is shown; before that it is taken as none.
  const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
  // The strip's own scroll bar height, which FitExpertView adds below the panels when they scroll.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, strip_);
  return FitExpertView(area.size() - frame, bar).client;
}

// Only the expert view depends on the screen; the shipped size is fixed.
void MainWindow::SetScreenArea(std::function<QRect()> area) {
  screen_area_ = std::move(area);
  if (expert_) ApplyView();
}

// The choice is written after the view is applied, and nothing is written when the state does not
// change.
void MainWindow::SetExpertView(bool on) {
  if (on == expert_) return;
  expert_ = on;
  ApplyView();
  settings_.Write(kViewSection, kExpertKey, on ? "1" : "0");
  if (isVisible()) Centre();
}

// Before the frame is known, the frame is at least the client size. On a 1024 x 768 area at (0,0),
// a 1100 x 800 frame centres at (−38, −16) and is clamped to (0, 0).
void MainWindow::Centre() {
  const QRect area = screen_area_ ? screen_area_() : QRect();
  if (area.isEmpty()) return;
  QRect frame = frameGeometry();
  frame.setSize(frame.size().expandedTo(size()));
  frame.moveCenter(area.center());
  // A window larger than the screen keeps its top left corner (and caption) on it.
  frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
  // For a top-level window move places the frame's top left corner, which is what was computed.
  move(frame.topLeft());
}

void MainWindow::ShowWindow() {
  // Placed first, so that a message box of the load stands where the window will appear.
  Centre();
  if (!loaded_) {
    // Load runs once, inside the call that first shows the window, before it is seen.
    loaded_ = true;
    logic_->Load();
  }
  show();
  // Again with the frame known, where the platform tells it at once.
  if (expert_) ApplyView();
  Centre();
  raise();
  activateWindow();
}

// Runs the logic's Unload only after a Load, and only once, whether reached by close or by
// destruction.
void MainWindow::Unload() {
  if (!loaded_ || unloaded_) return;
  unloaded_ = true;
  logic_->Unload();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The trend window goes with the main window: its run pauses and its log is closed.
  if (trend_) trend_->close();
  // So do the bus work's windows: their work is cancelled.
  for (QWidget* window : {static_cast<QWidget*>(bus_.get()), static_cast<QWidget*>(profiles_.get()),
                          static_cast<QWidget*>(calibration_.get())}) {
    // Closes only the helper windows already made; the others are null.
    if (window) window->close();
  }
  Unload();
  event->accept();
}

QWidget* MainWindow::Control(std::string_view name) const {
  return Lookup(widgets_, name);
}

ITextBox* MainWindow::TextBox(std::string_view name) {
  return Lookup(text_boxes_, name);
}
IListBox* MainWindow::List(std::string_view name) {
  return Lookup(lists_, name);
}
IButton* MainWindow::Button(std::string_view name) {
  return Lookup(buttons_, name);
}

// The shape map holds the lamp widgets as plain pointers; Qt's parent owns them.
IShape* MainWindow::Shape(std::string_view name) {
  const auto it = shapes_.find(name);
  return it == shapes_.end() ? nullptr : it->second;
}

ITimer& MainWindow::Timer(std::string_view name) {
  // The window has two timers; any name but the poll timer's is the reply timer.
  return name == "timerPCComm" ? *timer_pc_comm_ : *timer1_;
}

// A one-character ASCII separator is returned as is (',' in a German locale); anything longer or
// outside ASCII falls back to '.'.
char MainWindow::DecimalSeparator() const {
  const QString point = QLocale().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() < 0x80) return point.at(0).toLatin1();
  return '.';
}

}  // namespace tqm::qt
