/*
 * Puts every message box behind one open flag: a message that arrives while a box is running
 * becomes a monitor note and is counted, and once the box closes, one more note gives the count of
 * messages held back during it.
 */
#include "ui/message_gate.h"

#include <string>

#include "platform/texts.h"

namespace tqm {

MessageGate::MessageGate(IMessageBox& box, std::function<void(std::string_view)> note,
                         std::function<std::string(std::string_view)> tr)
    : box_(box), note_(std::move(note)), tr_(std::move(tr)) {}

std::string MessageGate::Word(std::string_view text) const {
  return tr_ ? tr_(text) : std::string(text);
}

template <typename ShowBox>
bool MessageGate::Gate(std::string_view text, ShowBox show) {
  if (open_) {
    ++held_back_;
    note_(WithArgs(Word(TQM_TEXT("Monitor", "提示（已有提示框打开，未弹出）：%1")), {text}));
    return false;
  }
  open_ = true;
  ++shown_;
  // Only the notes made during this box are reported, by difference: held_back_ 3 before and 5
  // after gives "2".
  const int64_t held_before = held_back_;
  const bool answer = show();
  // Cleared before the summary note, so the next message opens a box again.
  open_ = false;
  const int64_t held = held_back_ - held_before;
  if (held > 0) {
    note_(WithArgs(Word(TQM_TEXT("Monitor", "提示框打开期间另有 %1 条提示，已记入监视窗口。")),
                   {std::to_string(held)}));
  }
  return answer;
}

void MessageGate::Show(std::string_view text, MessageIcon icon, std::string_view title) {
  Gate(text, [&] {
    box_.Show(std::string(text), icon, std::string(title));
    // A plain box has nothing to tick, so Gate's result is false here and is dropped.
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
