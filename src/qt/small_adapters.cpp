/*
 * Adapts Qt widgets, dialogs and settings to the program's own interfaces. A push button's clicks
 * raise an event, a lamp widget paints a filled circle from a packed colour value, and a message
 * box maps the program's icons to Qt's and can offer an opt-out checkbox. A settings store reads
 * and writes "section/key" paths through QSettings, and UserSettings builds the per-user native
 * store named after the application.
 */
#include "qt/small_adapters.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>

namespace tqm::qt {

PushButton::PushButton(QPushButton& button) : button_(button) {
  // The button itself is the connection's context, so the connection ends when the button is
  // destroyed.
  QObject::connect(&button_, &QPushButton::clicked, &button_, [this] { Clicked.Raise(); });
}

// Red is the low byte, green the next and blue the third, and the top byte is ignored: 0x00FF8000
// gives red 0, green 128, blue 255.
QColor ColourFromValue(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

LampWidget::LampWidget(QWidget* parent, uint32_t colour) : QWidget(parent), colour_(colour) {}

void LampWidget::SetFillColor(uint32_t colour) {
  // Masking drops the top byte; update() only schedules a repaint on the loop.
  colour_ = colour & 0xFFFFFF;
  update();
}

void LampWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Window), 1));
  painter.setBrush(ColourFromValue(colour_));
  // The half-pixel inset keeps the one-pixel outline inside the widget's rectangle, so its edge is
  // not clipped.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void QtMessageBox::Show(const std::string& text, MessageIcon icon, const std::string& title) {
  Run(text, icon, title, {});
}

bool QtMessageBox::ShowWithOptOut(const std::string& text, MessageIcon icon,
                                  const std::string& title, const std::string& opt_out) {
  return Run(text, icon, title, opt_out);
}

bool QtMessageBox::Run(const std::string& text, MessageIcon icon, const std::string& title,
                       const std::string& opt_out) {
  QMessageBox::Icon qt_icon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::None:
      break;
    case MessageIcon::Information:
      qt_icon = QMessageBox::Information;
      break;
    case MessageIcon::Warning:
      qt_icon = QMessageBox::Warning;
      break;
    case MessageIcon::Critical:
      qt_icon = QMessageBox::Critical;
      break;
  }
  // The application's title is the window's title text, in the user's language.
  const QString shown_title =
      title.empty() ? QCoreApplication::translate("frmMain", std::string(kApplicationTitle).c_str())
                    : QString::fromStdString(title);
  QMessageBox box(qt_icon, shown_title, QString::fromStdString(text), QMessageBox::Ok, parent_);
  // The box owns the checkbox as its parent, so it goes with the box; with an empty opt_out there
  // is none, and Run returns false.
  if (!opt_out.empty()) box.setCheckBox(new QCheckBox(QString::fromStdString(opt_out), &box));
  box.exec();
  return box.checkBox() && box.checkBox()->isChecked();
}

QtSettingsStore::QtSettingsStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

std::string QtSettingsStore::Read(const std::string& section, const std::string& key,
                                  const std::string& fallback) {
  const QString path = QString::fromStdString(section + "/" + key);
  // Only an absent key yields the fallback; a stored empty value is returned as empty.
  if (!settings_->contains(path)) return fallback;
  const QVariant value = settings_->value(path);
  // An INI value written by hand with commas and no quotes ("Map=3=/dev/ttyUSB1,5=/dev/
  // ttyUSB2") comes back from QSettings as a list, whose toString() is empty: joined again,
  // the text reads as it was written.
  if (value.metaType().id() == QMetaType::QStringList) {
    return value.toStringList().join(QLatin1Char(',')).toStdString();
  }
  return value.toString().toStdString();
}

void QtSettingsStore::Write(const std::string& section, const std::string& key,
                            const std::string& value) {
  settings_->setValue(QString::fromStdString(section + "/" + key), QString::fromStdString(value));
  // sync() writes the change out at once rather than leaving it for later.
  settings_->sync();
}

std::unique_ptr<QSettings> UserSettings() {
  const QString name = QCoreApplication::applicationName();
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, name, name);
}

}  // namespace tqm::qt
