// The main window's tables as the window uses them: every control, every parameter button
// and how every request kind's reply is shown, written out as text and compared with the
// checked-in listing (window_tables.txt). The tables are partly derived (one row per
// parameter panel expands into buttons, controls and reply rows), so this catches an
// expansion that drops, renames, reorders or re-captions anything the window shows or sends.
// After an intended change, the test writes the new listing beside the build's tests
// (window_tables.actual.txt): check the difference, then copy it over the listing.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/listing.h"
#include "protocol/parameters.h"
#include "ui/command_buttons.h"
#include "ui/main_controls.h"
#include "ui/reply_display.h"

namespace tqm {
namespace {

std::string Join(const auto& items) {
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ",";
    text += item;
  }
  return text;
}

std::string ControlsListing() {
  std::ostringstream out;
  for (const ControlSpec& c : MainControls()) {
    out << "control " << c.name << " kind=" << static_cast<int>(c.kind) << " parent=" << c.parent
        << " caption=" << c.caption << " tooltip=" << c.tooltip << " items=" << Join(c.items)
        << " visible=" << c.visible << " enabled=" << c.enabled_initially
        << " fill=" << c.fill_color << "\n";
  }
  return out.str();
}

std::string CommandsListing() {
  std::ostringstream out;
  for (const CommandRow& r : CommandTable()) {
    out << "command " << r.button << " panel=" << r.panel << " caption=" << r.caption
        << " parameter=" << r.parameter << " function=" << int{r.function} << " reg=" << r.reg
        << " entry=" << r.fixed_entry << " encoding=" << static_cast<int>(r.encoding)
        << " value=" << r.value_control << " list=" << r.list_control
        << " check=" << r.selection_check << " kind=" << r.kind;
    for (const PreparedControl& p : r.prepare) {
      out << " prepare=" << p.control << ":" << static_cast<int>(p.preparation);
    }
    out << " from_list=" << r.value_from_list << "\n";
  }
  return out.str();
}

// Every kind up to 63 against a handful of replies: ordinary values, the sensor's fault
// word, a negative value, the reset guard's echo, a reply too short for its value.
std::string RepliesListing() {
  const uint16_t guard = FindParameter("reset-comm")->action_word;
  const std::vector<std::vector<uint8_t>> replies = {
      {0x01, 0x03, 0x02, 0x00, 0xEB, 0x00, 0x00},
      {0x01, 0x03, 0x02, 0xF8, 0x00, 0x00, 0x00},
      {0x01, 0x03, 0x02, 0xFF, 0x85, 0x00, 0x00},
      {0x01, 0x03, 0x02, 0x05, 0x81, 0x00, 0x00},
      {0x01, 0x06, 0x00, 0x00, static_cast<uint8_t>(guard >> 8), static_cast<uint8_t>(guard)},
      {0x01, 0x03, 0x02, 0x07},
  };
  std::ostringstream out;
  for (int32_t kind = 0; kind < 64; ++kind) {
    for (std::size_t i = 0; i < replies.size(); ++i) {
      for (char separator : {'.', ','}) {
        const DecodedReply reply = DecodeReply(kind, replies[i], separator);
        for (const ControlUpdate& u : reply.updates) {
          out << "reply " << kind << " #" << i << separator << " what=" << static_cast<int>(u.what)
              << " control=" << u.control << " text=" << u.text << " position=" << u.position
              << " color=" << u.color << "\n";
        }
      }
    }
  }
  return out.str();
}

TEST(WindowTables, AreExactlyTheCheckedInListing) {
  ExpectListing(ControlsListing() + CommandsListing() + RepliesListing(), TQM_WINDOW_TABLES_LISTING,
                TQM_WINDOW_TABLES_ACTUAL);
}

}  // namespace
}  // namespace tqm
