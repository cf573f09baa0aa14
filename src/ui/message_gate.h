#pragma once
// One message box at a time. A message box is modal and runs its own event loop, so the
// port keeps being polled while it is open; a device that keeps sending (exception replies
// every few hundred ms, say) would otherwise open a box inside the box, again and again,
// until the stack gives out. The gate stands in front of the window's message boxes: while
// one is open, every further message goes to the monitor instead, with its full text, and
// is counted; when the box closes, the monitor says how many were held back.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/control_interfaces.h"

namespace tqm {

class MessageGate {
 public:
  // `note` receives the monitor lines of held-back messages; both outlive the gate. `tr`
  // words those lines in the user's language (context "Monitor"); by default as written.
  MessageGate(IMessageBox& box, std::function<void(std::string_view)> note,
              std::function<std::string(std::string_view)> tr = {});

  // Shows the box, or, while one is open, notes the message instead.
  void Show(std::string_view text, MessageIcon icon, std::string_view title = {});
  // The box with a "don't show again" check box; true when ticked (false when held back).
  bool ShowWithOptOut(std::string_view text, MessageIcon icon, std::string_view title,
                      std::string_view opt_out);

  bool BoxOpen() const { return open_; }
  // Messages noted instead of shown, since the gate was made.
  int64_t HeldBack() const { return held_back_; }
  // Boxes shown, since the gate was made.
  int64_t Shown() const { return shown_; }

 private:
  // Runs `show` as the one open box, or notes `text` when a box is open already.
  std::string Word(std::string_view text) const;
  template <typename ShowBox>
  bool Gate(std::string_view text, ShowBox show);

  IMessageBox& box_;
  std::function<void(std::string_view)> note_;
  std::function<std::string(std::string_view)> tr_;
  bool open_ = false;
  int64_t held_back_ = 0;
  int64_t shown_ = 0;
};

}  // namespace tqm
