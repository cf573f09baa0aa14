#pragma once
// The small adapters: buttons, the lamp, message boxes and the settings store.

#include <QPushButton>
#include <QSettings>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/control_interfaces.h"

namespace tqm::qt {

// A push button whose clicks reach the logic; a disabled button gives none.
class PushButton : public IButton {
 public:
  explicit PushButton(QPushButton& button);
  void SetEnabled(bool on) override { button_.setEnabled(on); }
  bool Enabled() const override { return button_.isEnabled(); }

 private:
  QPushButton& button_;
};

// The round lamp: a filled circle whose colour the reply decoder sets, with a rim in the
// window's background colour.
class LampWidget : public QWidget, public IShape {
 public:
  explicit LampWidget(QWidget* parent, uint32_t colour = 0);
  void SetFillColor(uint32_t colour) override;
  uint32_t FillColor() const override { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t colour_;
};

// red + 256 * green + 65536 * blue, the colour values of the window's design.
QColor ColourFromValue(uint32_t value);

// Modal boxes with an OK button over `parent` (which may be hidden or null).
class QtMessageBox : public IMessageBox {
 public:
  explicit QtMessageBox(QWidget* parent) : parent_(parent) {}
  void Show(const std::string& text, MessageIcon icon, const std::string& title) override;
  bool ShowWithOptOut(const std::string& text, MessageIcon icon, const std::string& title,
                      const std::string& opt_out) override;

 private:
  bool Run(const std::string& text, MessageIcon icon, const std::string& title,
           const std::string& opt_out);
  QWidget* parent_;
};

// Settings over QSettings, one group per section.
class QtSettingsStore : public ISettingsStore {
 public:
  explicit QtSettingsStore(std::unique_ptr<QSettings> settings);
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) override;
  void Write(const std::string& section, const std::string& key, const std::string& value) override;
  QSettings& Settings() { return *settings_; }

 private:
  std::unique_ptr<QSettings> settings_;
};

// The user's own store: per user, under the application's name (the executable's name)
// both as organisation and as application, so the file is <config>/<name>/<name>.conf.
std::unique_ptr<QSettings> UserSettings();

}  // namespace tqm::qt
