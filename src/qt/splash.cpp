/*
 * Builds and runs the borderless start-up window: the constructor lays out a strip of labels over
 * the drawn artwork and connects the shared timer's Tick to Timer1_Timer. The timer stays off
 * until the first show or activation, when Form_Activate sets it to match the SplashRunning flag
 * owned by the caller. Each tick counts up. One tick lowers the flag and calls show_main, and a
 * later tick closes the window. Mouse events on the strip and its labels pass through eventFilter,
 * so they never count as clicks on the picture, while a left click on the picture itself closes
 * the window at once.
 */
#include "qt/splash.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <utility>

#include "qt/splash_art.h"
#include "qt/twips.h"
#include "ui/app_info.h"

namespace tqm::qt {
namespace {

// These are design sizes for the client area and its controls, and every geometry here goes
// through ToPixels rather than being set in pixels.
constexpr int kClientWidthTwips = 12015;
constexpr int kClientHeightTwips = 10680;
constexpr TwipsRect kFrame1{0, 9630, 12030, 1005};
constexpr TwipsRect kLabel1{135, 270, 7260, 285};
constexpr TwipsRect kLabUrl{5910, 540, 1440, 180};
constexpr FontSpec kSong9{"宋体", 9, false};
// With 100 ms ticks the main window appears on the 15th tick, 1.5 s after the timer starts, and
// the splash screen closes on the 20th, 2 s after it.
constexpr int32_t kTickMs = 100;
constexpr int32_t kShowMainTick = 15;
constexpr int32_t kCloseTick = 20;

// This is the opener used when the caller passes an empty UrlOpener.
void OpenWithDesktop(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

}  // namespace

// The caption is trimmed first, so surrounding spaces reach neither form, and any text containing
// "://" counts as already having a scheme.
QUrl WebAddress(const QString& caption) {
  const QString text = caption.trimmed();
  if (text.contains(QStringLiteral("://"))) return QUrl(text);
  return QUrl(QStringLiteral("http://") + text);
}

frmSplash::frmSplash(bool& SplashRunning, ITimer& Timer1, std::function<void()> show_main,
                     UrlOpener open_url)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      splash_running_(SplashRunning),
      timer_(Timer1),
      show_main_(std::move(show_main)),
      open_url_(open_url ? std::move(open_url) : UrlOpener(OpenWithDesktop)) {
  setObjectName(QStringLiteral("frmSplash"));
  // A tool window keeps out of the taskbar but, unlike a Qt splash screen, can become the
  // active window, which the timer's switching relies on. Tool windows do not end the
  // program when closed by default; this one counts like any window.
  setAttribute(Qt::WA_QuitOnClose, true);
  // Closing hides the window without deleting it, because it is a member of StartUp, which owns
  // its storage.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The user cannot resize the window, since the artwork is drawn at fixed coordinates.
  setFixedSize(ToPixels(kClientWidthTwips, kClientHeightTwips));
  setWindowIcon(AppIcon());

  frame1_ = new QGroupBox(QCoreApplication::translate("frmSplash", "版权信息"), this);
  frame1_->setObjectName(QStringLiteral("Frame1"));
  frame1_->setGeometry(ToPixels(kFrame1));
  frame1_->setFont(MakeFont(kSong9));
  frame1_->setMouseTracking(true);
  // Mouse tracking lets moves reach the filter without a button held, and the filter drives the
  // address's hover colour and swallows clicks on the strip.
  frame1_->installEventFilter(this);

  label1_ = new QLabel(frame1_);
  label1_->setObjectName(QStringLiteral("Label1"));
  label1_->setGeometry(ToPixels(kLabel1));
  label1_->setFont(MakeFont(kSong9));

  // The address text comes from kMakerUrl, and labURL_Click later turns whatever text the label
  // shows into the web address.
  lab_url_ = new QLabel(QString::fromUtf8(kMakerUrl.data(), kMakerUrl.size()), frame1_);
  lab_url_->setObjectName(QStringLiteral("labURL"));
  lab_url_->setGeometry(ToPixels(kLabUrl));
  lab_url_->setFont(MakeFont(kSong9));
  lab_url_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lab_url_->setCursor(Qt::PointingHandCursor);
  lab_url_->setMouseTracking(true);
  lab_url_->installEventFilter(this);
  // Label1 is filtered too, so presses on it do not fall through to the picture's click handling.
  label1_->installEventFilter(this);
  // This runs after the font and text are set, because the size hint depends on both.
  FitUrlLabel();

  timer_.SetInterval(kTickMs);
  // The timer stays off until Form_Activate runs on the first show or activation.
  timer_.SetEnabled(false);
  tick_ = ScopedConnection(timer_.Tick, [this] { Timer1_Timer(); });
}

void frmSplash::FitUrlLabel() {
  // Grows to fit its text from its left edge, never below its designed size.
  const QRect designed = ToPixels(kLabUrl);
  const QSize hint = lab_url_->sizeHint();
  // Only the size changes, so a hint 20 px wider than the designed width widens the label
  // rightward from its designed left edge.
  lab_url_->resize(std::max(designed.width(), hint.width()),
                   std::max(designed.height(), hint.height()));
}

void frmSplash::Load() {
  label1_->setText(QCoreApplication::translate("frmSplash", "TQM26 温度变送模块调试软件 Ostrevin") +
                   QStringLiteral(" ") +
                   QString::fromUtf8(kVersionText.data(), kVersionText.size()));
}

void frmSplash::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    frame1_->setTitle(QCoreApplication::translate("frmSplash", "版权信息"));
    // Load is repeated only once it has already run, so a language change before start-up does not
    // fill in the label early.
    if (!label1_->text().isEmpty()) Load();
    update();
  }
  QWidget::changeEvent(event);
}

void frmSplash::ShowSplash() {
  // This falls back to the primary screen while the window has none; with no screen at all the
  // window stays where it is.
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    move(s->availableGeometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();
}

// This runs on every activation: while SplashRunning is true it keeps the timer on, and once the
// flag is false it turns the timer off.
void frmSplash::Form_Activate() {
  // Switched only on a change: re-enabling a running timer would restart its interval.
  if (timer_.Enabled() != splash_running_) timer_.SetEnabled(splash_running_);
}

void frmSplash::Timer1_Timer() {
  // ticks_ counts from when the timer was started and is reset when the window closes itself.
  ++ticks_;
  if (ticks_ == kShowMainTick) {
    // The flag falls before show_main runs, so anything the main window does on showing already
    // sees start-up as over.
    splash_running_ = false;
    if (show_main_) show_main_();
  } else if (ticks_ == kCloseTick) {
    timer_.SetEnabled(false);
    // The counter is reset so a later start counts from zero again.
    ticks_ = 0;
    close();
  }
}

void frmSplash::Form_Click() {
  // The timer is stopped first so no tick reaches the closed window.
  timer_.SetEnabled(false);
  close();
}

void frmSplash::labURL_MouseMove() {
  QPalette palette = lab_url_->palette();
  // The address turns blue while the pointer is over it, and Frame1_MouseMove sets it back to
  // black when the pointer moves onto the bare strip.
  palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  lab_url_->setPalette(palette);
}

void frmSplash::Frame1_MouseMove() {
  QPalette palette = lab_url_->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
  lab_url_->setPalette(palette);
}

void frmSplash::labURL_Click() {
  // The label's current text, not a stored address, is what gets opened.
  open_url_(WebAddress(lab_url_->text()));
}

bool frmSplash::event(QEvent* event) {
  // The first showing counts as an activation even where the window manager does not
  // hand the focus to a new window.
  if (event->type() == QEvent::WindowActivate ||
      (event->type() == QEvent::Show && !std::exchange(shown_once_, true))) {
    Form_Activate();
  }
  return QWidget::event(event);
}

void frmSplash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawSplashArt(painter);
}

void frmSplash::mousePressEvent(QMouseEvent* event) {
  // This remembers a left press on the window itself; presses on the strip and labels are
  // swallowed by eventFilter and never arrive here.
  picture_pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void frmSplash::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press and a left release, with the release inside the window, so dragging
  // out before letting go closes nothing.
  const bool click = picture_pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  picture_pressed_ = false;
  if (click) {
    Form_Click();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      if (watched == lab_url_) {
        labURL_MouseMove();
      } else if (watched == frame1_ &&
                 !frame1_->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // Moves over a label reach the strip too; only the strip's own area counts.
        Frame1_MouseMove();
      }
      // Moves are never consumed.
      return false;
    case QEvent::MouseButtonPress:
      // The strip and its labels keep their clicks: they are not the picture.
      pressed_label_ = watched;
      // This remembers which filtered widget took the press, so a release counts only on that same
      // widget.
      return true;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The address opens only when both press and release were on it and the release is still
      // inside its rectangle.
      if (watched == lab_url_ && pressed_label_ == lab_url_ &&
          lab_url_->rect().contains(mouse->position().toPoint())) {
        labURL_Click();
      }
      pressed_label_ = nullptr;
      return true;
    }
    case QEvent::MouseButtonDblClick:
      // Double clicks on the strip and labels are swallowed as well, so they never reach the
      // picture.
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace tqm::qt
