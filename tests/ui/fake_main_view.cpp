#include "fake_main_view.h"

#include <stdexcept>

#include "ui/main_controls.h"

namespace tqm::fakes {
namespace {
// Returns a non-owning pointer into the map's unique_ptr, or nullptr when the name is absent.
template <typename Map>
auto* Lookup(Map& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second.get();
}
// Turns a missing control into an out_of_range error that names it.
template <typename T>
T& Require(T* control, std::string_view name) {
  if (!control) throw std::out_of_range("no control " + std::string(name));
  return *control;
}
}  // namespace

// Labels and panels get no fake, so every lookup of them returns null or throws. Only editable
// lists start with their caption as text, and list items keep the table's order.
FakeMainView::FakeMainView(VirtualClock& clock) : timer_pc_comm_(clock), timer1_(clock) {
  for (const ControlSpec& entry : MainControls()) {
    const std::string name(entry.name);
    switch (entry.kind) {
      case ControlKind::TextBox:
      case ControlKind::MultiLineTextBox:
        boxes_[name] = std::make_unique<MemoryTextBox>(std::string(entry.caption));
        break;
      case ControlKind::List:
      case ControlKind::EditableList: {
        auto list = std::make_unique<FakeList>(
            entry.kind == ControlKind::EditableList ? std::string(entry.caption) : std::string());
        for (std::string_view item : entry.items) list->AddItem(std::string(item));
        lists_[name] = std::move(list);
        break;
      }
      case ControlKind::Button:
        buttons_[name] = std::make_unique<FakeButton>();
        break;
      case ControlKind::Shape:
        shapes_[name] = std::make_unique<FakeShape>(entry.fill_color);
        break;
      case ControlKind::Label:
      case ControlKind::Panel:
        break;
    }
  }
}

ITextBox* FakeMainView::TextBox(std::string_view name) {
  return Lookup(boxes_, name);
}
IListBox* FakeMainView::List(std::string_view name) {
  return Lookup(lists_, name);
}
IButton* FakeMainView::Button(std::string_view name) {
  return Lookup(buttons_, name);
}
IShape* FakeMainView::Shape(std::string_view name) {
  return Lookup(shapes_, name);
}
// Unlike the other interface lookups, an unknown timer throws rather than returning null.
ITimer& FakeMainView::Timer(std::string_view name) {
  return TimerOf(name);
}

MemoryTextBox& FakeMainView::Box(std::string_view name) {
  return Require(Lookup(boxes_, name), name);
}
FakeList& FakeMainView::ListOf(std::string_view name) {
  return Require(Lookup(lists_, name), name);
}
FakeButton& FakeMainView::ButtonOf(std::string_view name) {
  return Require(Lookup(buttons_, name), name);
}
FakeShape& FakeMainView::ShapeOf(std::string_view name) {
  return Require(Lookup(shapes_, name), name);
}
FakeTimer& FakeMainView::TimerOf(std::string_view name) {
  if (name == "timerPCComm") return timer_pc_comm_;
  if (name == "Timer1") return timer1_;
  throw std::out_of_range("no timer " + std::string(name));
}

}  // namespace tqm::fakes
