/*
 * A window that runs a ProfileWork to save a module's profile to a file or apply a profile file to
 * modules, and shows the work's report followed by the window's own lines. The constructor builds
 * the controls, installs a dialog-based path chooser and subscribes to the work's Changed signal,
 * so every change of the work calls Refresh. SaveProfile and ApplyProfile ask for a path and, on a
 * non-empty one, go to SaveProfileTo or ApplyProfileFrom. Those call Begin, which clears the
 * window's own lines and shows the window, then hand the job to the work and append any refusal
 * through Say. Closing the window cancels the work.
 */
#include "qt/profile_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tqm::qt {
namespace {

// The length is passed explicitly, so the text is not cut short at a zero byte.
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

ProfileWindow::ProfileWindow(QWidget* owner, frmMain& window, BusSession& session,
                             IWallClock& clock)
    : QWidget(owner, Qt::Window), work_(std::make_unique<ProfileWork>(window, session, clock)) {
  setObjectName(QStringLiteral("frmProfile"));
  // The default chooser returns an empty string when the dialog is cancelled, which SaveProfile
  // and ApplyProfile treat as doing nothing; SetPathChooser can replace it.
  choose_path_ = [this](FileKind kind) {
    const QString filter =
        QCoreApplication::translate("tqm::qt::ProfileWindow", "配置文件 (*.json)");
    if (kind == FileKind::SaveProfile) {
      return QFileDialog::getSaveFileName(
          this, QCoreApplication::translate("tqm::qt::ProfileWindow", "保存配置"), QDir::homePath(),
          filter);
    }
    return QFileDialog::getOpenFileName(
        this, QCoreApplication::translate("tqm::qt::ProfileWindow", "应用配置"), QDir::homePath(),
        filter);
  };
  BuildControls();
  Retranslate();
  // The connection lives in changed_, so Refresh runs on each change of the work for as long as
  // the window holds it.
  changed_ = ScopedConnection(work_->Changed, [this] { Refresh(); });
  // Sets the buttons and report once before the work first signals a change.
  Refresh();
  resize(640, 420);
}

// The connection is reset before the work is destroyed, so a Changed raised during that
// destruction cannot reach Refresh, which dereferences work_.
ProfileWindow::~ProfileWindow() {
  changed_.Reset();
  work_.reset();
}

void ProfileWindow::BuildControls() {
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("profileTitle"));
  report_ = new QPlainTextEdit(this);
  report_->setObjectName(QStringLiteral("profileReport"));
  report_->setReadOnly(true);
  go_on_ = MakeButton(this, "profileGoOn");
  cancel_ = MakeButton(this, "profileCancel");
  close_ = MakeButton(this, "profileClose");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(go_on_);
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addWidget(report_, 1);
  layout->addLayout(buttons);
  QObject::connect(go_on_, &QPushButton::clicked, this, [this] {
    // GoOn returns a reason only when it refuses; that reason becomes one of the window's own
    // lines.
    if (auto refusal = work_->GoOn()) Say(FromUtf8(*refusal));
  });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { work_->Cancel(); });
  QObject::connect(close_, &QPushButton::clicked, this, [this] { close(); });
}

void ProfileWindow::Retranslate() {
  setWindowTitle(QCoreApplication::translate("tqm::qt::ProfileWindow", "配置"));
  go_on_->setText(QCoreApplication::translate("tqm::qt::ProfileWindow", "继续"));
  go_on_->setToolTip(QCoreApplication::translate("tqm::qt::ProfileWindow", "写入其余的模块"));
  cancel_->setText(QCoreApplication::translate("tqm::qt::ProfileWindow", "取消"));
  close_->setText(QCoreApplication::translate("tqm::qt::ProfileWindow", "关闭"));
}

void ProfileWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void ProfileWindow::closeEvent(QCloseEvent* event) {
  // The run stops after the exchange on the line; what it wrote is in the report.
  work_->Cancel();
  event->accept();
}

// Only the window's own lines are cleared here; the report text comes from the work and stays as
// the work keeps it.
void ProfileWindow::Begin(const QString& title) {
  own_lines_.clear();
  title_->setText(title);
  show();
  raise();
  activateWindow();
}

void ProfileWindow::Say(const QString& text) {
  own_lines_ += text + QLatin1Char('\n');
  Refresh();
}

void ProfileWindow::SaveProfile() {
  // Without a chooser the path is empty and nothing happens.
  const QString path = choose_path_ ? choose_path_(FileKind::SaveProfile) : QString();
  if (!path.isEmpty()) SaveProfileTo(path);
}

void ProfileWindow::ApplyProfile(std::vector<uint8_t> stations) {
  const QString path = choose_path_ ? choose_path_(FileKind::OpenProfile) : QString();
  if (!path.isEmpty()) ApplyProfileFrom(path, std::move(stations));
}

bool ProfileWindow::SaveProfileTo(const QString& path) {
  Begin(QCoreApplication::translate("tqm::qt::ProfileWindow", "保存配置：") +
        QDir::toNativeSeparators(path));
  // The callback counts a save as done only if the file opens, every byte is written and the flush
  // succeeds; otherwise the system's error text is shown. Its outcome does not change this
  // method's return value, which depends only on a refusal from Save.
  const auto refusal = work_->Save([this, path](const std::string& profile) {
    QFile file(path);
    const auto size = static_cast<qint64>(profile.size());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(profile.data(), size) == size && file.flush()) {
      Say(QCoreApplication::translate("tqm::qt::ProfileWindow", "配置已保存：") +
          QDir::toNativeSeparators(path));
    } else {
      Say(QCoreApplication::translate("tqm::qt::ProfileWindow", "无法保存配置：") +
          QDir::toNativeSeparators(path) +
          QCoreApplication::translate("tqm::qt::ProfileWindow", "：") + file.errorString());
    }
  });
  if (refusal) Say(FromUtf8(*refusal));
  return !refusal;
}

bool ProfileWindow::ApplyProfileFrom(const QString& path, std::vector<uint8_t> stations) {
  Begin(QCoreApplication::translate("tqm::qt::ProfileWindow", "应用配置：") +
        QDir::toNativeSeparators(path));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Say(QCoreApplication::translate("tqm::qt::ProfileWindow", "无法读取配置文件：") +
        QDir::toNativeSeparators(path) +
        QCoreApplication::translate("tqm::qt::ProfileWindow", "：") + file.errorString());
    return false;
  }
  // The whole file is read into memory and passed to Apply as one view.
  const QByteArray text = file.readAll();
  const auto refusal =
      work_->Apply(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                   std::move(stations));
  if (refusal) Say(FromUtf8(*refusal));
  return !refusal;
}

void ProfileWindow::Refresh() {
  const ProfileWork& work = *work_;
  // Go on is both enabled and visible only while the work can go on.
  go_on_->setEnabled(work.CanGoOn());
  go_on_->setVisible(work.CanGoOn());
  cancel_->setEnabled(work.Working());
  const QString text = FromUtf8(work.Report()) + own_lines_;
  // The text is replaced only when it differs, so an unchanged report keeps the user's scroll
  // position; otherwise the cursor moves to the end to show the newest lines.
  if (report_->toPlainText() != text) {
    report_->setPlainText(text);
    report_->moveCursor(QTextCursor::End);
  }
}

}  // namespace tqm::qt
