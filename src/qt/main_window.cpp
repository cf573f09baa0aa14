#include "qt/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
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

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Map>
auto* Lookup(const Map& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &*it->second;
}

constexpr const char* kViewSection = "View";
constexpr const char* kExpertKey = "Expert";
constexpr const char* kMonitorTimesKey = "MonitorTimes";

QString Tr(const char* text) {
  return QCoreApplication::translate("tqm::qt::MainWindow", text);
}

}  // namespace

QString MainCaption() {
  return QStringLiteral("TQM26 调试软件 ") + FromView(kMakerUrl).toUpper() + QStringLiteral(" ") +
         FromView(kVersionText);
}

MainWindow::MainWindow(ISerialLayer& layer, ITickCounter& ticks, ISettingsStore& settings,
                       IMessageBox* messages)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      settings_(settings),
      own_messages_(messages ? nullptr : std::make_unique<QtMessageBox>(this)),
      messages_(messages ? messages : own_messages_.get()),
      timer_pc_comm_(std::make_unique<QtTimer>()),
      timer1_(std::make_unique<QtTimer>()),
      pump_(std::make_unique<QtEventPump>()),
      ticks_(ticks) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(MainCaption());
  setWindowIcon(AppIcon());
  setFont(MakeFont(kWindowFont));
  BuildControls();
  BuildExpertLabels();

  expert_action_ = new QAction(QStringLiteral("专家视图"), this);
  expert_action_->setCheckable(true);
  expert_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  expert_action_->setShortcutContext(Qt::WindowShortcut);
  expert_action_->setToolTip(QStringLiteral("显示全部参数面板 (Ctrl+E)"));
  addAction(expert_action_);
  QObject::connect(expert_action_, &QAction::toggled, this, [this](bool on) { SetExpertView(on); });

  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
  about_action_ = new QAction(QCoreApplication::translate("tqm::qt::MainWindow", "关于"), this);
  about_action_->setObjectName(QStringLiteral("aboutAction"));
  about_action_->setShortcut(QKeySequence(Qt::Key_F1));
  about_action_->setShortcutContext(Qt::WindowShortcut);
  addAction(about_action_);
  QObject::connect(about_action_, &QAction::triggered, this, [this] { OpenAboutBox(this); });
  setContextMenuPolicy(Qt::ActionsContextMenu);

  expert_ = settings_.Read(kViewSection, kExpertKey, "0") == "1";
  ApplyView();

  logic_ = std::make_unique<frmMain>(*this, layer, ticks);
  BuildWindowActions();
  BuildMonitorMenu();
}

MainWindow::~MainWindow() {
  Unload();
  trend_.reset();
  logic_.reset();
}

void MainWindow::BuildWindowActions() {
  // The window's context menu beyond the expert view: one row per window it opens.
  struct WindowAction {
    QAction** action;
    const char* caption;
    const char* tooltip;
    QKeyCombination key;
    void (MainWindow::*open)();
  };
  const WindowAction rows[] = {
      {&trend_action_, QT_TRANSLATE_NOOP("tqm::qt::MainWindow", "温度趋势"),
       QT_TRANSLATE_NOOP("tqm::qt::MainWindow",
                         "连续读取温度：曲线、统计、计数和 CSV 记录 (Ctrl+T)"),
       Qt::CTRL | Qt::Key_T, &MainWindow::OpenTrend},
  };
  // Placed after the expert view, before the rest of the menu.
  const QList<QAction*> menu = actions();
  const qsizetype expert = menu.indexOf(expert_action_);
  QAction* before = expert >= 0 && expert + 1 < menu.size() ? menu[expert + 1] : nullptr;
  for (const WindowAction& row : rows) {
    auto* action = new QAction(Tr(row.caption), this);
    action->setToolTip(Tr(row.tooltip));
    action->setShortcut(QKeySequence(row.key));
    action->setShortcutContext(Qt::WindowShortcut);
    insertAction(before, action);
    QObject::connect(action, &QAction::triggered, this,
                     [this, open = row.open] { (this->*open)(); });
    *row.action = action;
  }
}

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
  if (settings_.Read(kViewSection, kMonitorTimesKey, "0") == "1") SetMonitorTimes(true);
  choose_monitor_path_ = [this] {
    return QFileDialog::getSaveFileName(
        this, QCoreApplication::translate("tqm::qt::MainWindow", "保存监视内容"), QDir::homePath(),
        QCoreApplication::translate("tqm::qt::MainWindow", "文本文件 (*.txt)"));
  };
  if (!monitor) return;
  // The editor's own menu (copy, select all, ...) with the two entries below it.
  monitor->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(monitor, &QWidget::customContextMenuRequested, this, [this, monitor](QPoint at) {
    std::unique_ptr<QMenu> menu(monitor->createStandardContextMenu(at));
    menu->addSeparator();
    menu->addAction(monitor_save_action_);
    menu->addAction(monitor_times_action_);
    menu->exec(monitor->viewport()->mapToGlobal(at));
  });
}

void MainWindow::OpenTrend() {
  if (!trend_) trend_ = std::make_unique<TrendWindow>(this, *logic_, ticks_);
  trend_->show();
  trend_->raise();
  trend_->activateWindow();
}

void MainWindow::SaveMonitorAs() {
  const QString path = choose_monitor_path_ ? choose_monitor_path_() : QString();
  if (!path.isEmpty()) SaveMonitorTo(path);
}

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

void MainWindow::SetMonitorTimes(bool on) {
  logic_->SetMonitorClock(on ? &wall_clock_ : nullptr);
  {
    const QSignalBlocker quiet(monitor_times_action_);
    monitor_times_action_->setChecked(on);
  }
  if (settings_.Read(kViewSection, kMonitorTimesKey, "0") != (on ? "1" : "0")) {
    settings_.Write(kViewSection, kMonitorTimesKey, on ? "1" : "0");
  }
}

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

void MainWindow::BuildExpertLabels() {
  for (const ExpertLabel& entry : ExpertLabels()) {
    auto* label = new QLabel(FromView(entry.caption), this);
    label->setObjectName(FromView(entry.name));
    label->setGeometry(ToPixels(entry.rect));
    label->setFont(MakeFont({"宋体", 10.5, false}));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->hide();
    widgets_[std::string(entry.name)] = label;
  }
}

void MainWindow::ApplyView() {
  for (const ControlLook& look : MainLayout()) {
    if (!look.expert) continue;
    const ControlSpec* entry = FindControl(look.name);
    QWidget* widget = Lookup(widgets_, look.name);
    if (!entry || !widget) continue;
    // A control of a shipped panel (the search button) comes out onto the window.
    QWidget* home = entry->parent.empty() ? this : Lookup(widgets_, entry->parent);
    QWidget* parent = expert_ ? this : home;
    if (parent && widget->parentWidget() != parent) widget->setParent(parent);
    widget->setGeometry(ToPixels(expert_ ? *look.expert : look.rect));
    widget->setVisible(expert_ || entry->visible);
  }
  for (const ExpertLabel& label : ExpertLabels()) {
    if (QWidget* widget = Lookup(widgets_, label.name)) widget->setVisible(expert_);
  }
  setFixedSize(expert_ ? ToPixels(kExpertWidthTwips, kExpertHeightTwips)
                       : ToPixels(kClientWidthTwips, kClientHeightTwips));
  const QSignalBlocker quiet(expert_action_);
  expert_action_->setChecked(expert_);
}

void MainWindow::SetExpertView(bool on) {
  if (on == expert_) return;
  expert_ = on;
  ApplyView();
  settings_.Write(kViewSection, kExpertKey, on ? "1" : "0");
  if (isVisible()) Centre();
}

void MainWindow::Centre() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect frame = frameGeometry();
  frame.setSize(frame.size().expandedTo(size()));
  frame.moveCenter(s->availableGeometry().center());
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
  Centre();
  raise();
  activateWindow();
}

void MainWindow::Unload() {
  if (!loaded_ || unloaded_) return;
  unloaded_ = true;
  logic_->Unload();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The trend window goes with the main window: its run pauses and its log is closed.
  if (trend_) trend_->close();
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

IShape* MainWindow::Shape(std::string_view name) {
  const auto it = shapes_.find(name);
  return it == shapes_.end() ? nullptr : it->second;
}

ITimer& MainWindow::Timer(std::string_view name) {
  // The window has two timers; any name but the poll timer's is the reply timer.
  return name == "timerPCComm" ? *timer_pc_comm_ : *timer1_;
}

char MainWindow::DecimalSeparator() const {
  const QString point = QLocale().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() < 0x80) return point.at(0).toLatin1();
  return '.';
}

}  // namespace tqm::qt
