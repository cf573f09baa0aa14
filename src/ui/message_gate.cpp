#include "ui/message_gate.h"

#include <string>

namespace tqm {

MessageGate::MessageGate(IMessageBox& box, std::function<void(std::string_view)> note)
    : box_(box), note_(std::move(note)) {}

template <typename ShowBox>
bool MessageGate::Gate(std::string_view text, ShowBox show) {
  if (open_) {
    ++held_back_;
    note_("提示（已有提示框打开，未弹出）：" + std::string(text));
    return false;
  }
  open_ = true;
  ++shown_;
  const int64_t held_before = held_back_;
  const bool answer = show();
  open_ = false;
  const int64_t held = held_back_ - held_before;
  if (held > 0) {
    note_("提示框打开期间另有 " + std::to_string(held) + " 条提示，已记入监视窗口。");
  }
  return answer;
}

void MessageGate::Show(std::string_view text, MessageIcon icon, std::string_view title) {
  Gate(text, [&] {
    box_.Show(std::string(text), icon, std::string(title));
    return false;
  });
}

bool MessageGate::ShowWithOptOut(std::string_view text, MessageIcon icon, std::string_view title,
                                 std::string_view opt_out) {
  return Gate(text, [&] {
    return box_.ShowWithOptOut(std::string(text), icon, std::string(title), std::string(opt_out));
  });
}

}  // namespace tqm
