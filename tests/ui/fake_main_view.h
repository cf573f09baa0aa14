#pragma once
// A main window made of in-memory controls, built from the control table: what the window
// logic sees of its toolkit, with clicks, message boxes and settings that tests can drive
// and read.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/virtual_clock.h"
#include "ui/main_view.h"
#include "ui/memory_text_box.h"

namespace tqm::fakes {

class FakeList : public IListBox {
 public:
  // `own_text` is what an editable list shows with no entry chosen.
  explicit FakeList(std::string own_text = {}) : own_text_(std::move(own_text)) {}
  void Clear() override {
    items_.clear();
    selected_ = -1;
  }
  void AddItem(const std::string& text) override { items_.push_back(text); }
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string ItemText(int position) const override {
    return position >= 0 && position < Count() ? items_[position] : std::string();
  }
  std::string Text() const override { return selected_ >= 0 ? items_[selected_] : own_text_; }
  int Selected() const override { return selected_; }
  bool SetSelected(int position) override {
    if (position < -1 || position >= Count()) return false;
    selected_ = position;
    return true;
  }
  void SetEnabled(bool on) override { enabled_ = on; }
  bool Enabled() const override { return enabled_; }

 private:
  std::vector<std::string> items_;
  std::string own_text_;
  int selected_ = -1;
  bool enabled_ = true;
};

class FakeButton : public IButton {
 public:
  void SetEnabled(bool on) override { enabled_ = on; }
  bool Enabled() const override { return enabled_; }
  // A disabled button gives no click. Returns whether the click went through.
  bool Click() {
    if (!enabled_) return false;
    Clicked.Raise();
    return true;
  }

 private:
  bool enabled_ = true;
};

class FakeShape : public IShape {
 public:
  explicit FakeShape(uint32_t colour) : colour_(colour) {}
  void SetFillColor(uint32_t colour) override { colour_ = colour; }
  uint32_t FillColor() const override { return colour_; }

 private:
  uint32_t colour_;
};

struct ShownMessage {
  std::string text;
  MessageIcon icon;
  std::string title;
};

class FakeMessageBox : public IMessageBox {
 public:
  void Show(const std::string& text, MessageIcon icon, const std::string& title) override {
    shown.push_back({text, icon, title});
    ++open;
    if (open > most_open) most_open = open;
    if (on_show) on_show();
    --open;
  }
  bool ShowWithOptOut(const std::string& text, MessageIcon icon, const std::string& title,
                      const std::string& opt_out) override {
    opt_outs.push_back(opt_out);
    Show(text, icon, title);
    return tick_opt_out;
  }
  std::vector<ShownMessage> shown;
  // The captions of the check boxes offered, and what the user does with them.
  std::vector<std::string> opt_outs;
  bool tick_opt_out = false;
  // Boxes open now, and the most ever open at once (a box opened inside another).
  int open = 0;
  int most_open = 0;
  // Runs while the box is "open", to see what the window has done before it.
  std::function<void()> on_show;
};

class FakeSettings : public ISettingsStore {
 public:
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) override {
    auto it = values.find(section + "/" + key);
    return it == values.end() ? fallback : it->second;
  }
  void Write(const std::string& section, const std::string& key,
             const std::string& value) override {
    values[section + "/" + key] = value;
  }
  std::map<std::string, std::string> values;  // "Config/ComPort" -> "3"
};

class FakeMainView : public IMainView {
 public:
  explicit FakeMainView(VirtualClock& clock);

  ITextBox* TextBox(std::string_view name) override;
  IListBox* List(std::string_view name) override;
  IButton* Button(std::string_view name) override;
  IShape* Shape(std::string_view name) override;
  ITimer& Timer(std::string_view name) override;
  IMessageBox& MessageBox() override { return messages; }
  IEventPump& Pump() override { return pump; }
  ISettingsStore& Settings() override { return settings; }
  char DecimalSeparator() const override { return separator; }

  // Typed access for tests; a missing name fails the test that asks.
  MemoryTextBox& Box(std::string_view name);
  FakeList& ListOf(std::string_view name);
  FakeButton& ButtonOf(std::string_view name);
  FakeShape& ShapeOf(std::string_view name);
  FakeTimer& TimerOf(std::string_view name);
  bool Click(std::string_view name) { return ButtonOf(name).Click(); }

  FakeMessageBox messages;
  FakeSettings settings;
  FakeEventPump pump;
  char separator = '.';

 private:
  std::map<std::string, std::unique_ptr<MemoryTextBox>, std::less<>> boxes_;
  std::map<std::string, std::unique_ptr<FakeList>, std::less<>> lists_;
  std::map<std::string, std::unique_ptr<FakeButton>, std::less<>> buttons_;
  std::map<std::string, std::unique_ptr<FakeShape>, std::less<>> shapes_;
  FakeTimer timer_pc_comm_;
  FakeTimer timer1_;
};

}  // namespace tqm::fakes
