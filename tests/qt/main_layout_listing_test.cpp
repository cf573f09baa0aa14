// The main window's layout table as the window uses it: every control's place in twips,
// font, alignment, colour and expert-view place, written out as text and compared with the
// checked-in listing (main_layout.txt). The parameter panels' rows are derived from one row
// per panel, so this catches a derivation that moves, drops or re-fonts a control.
// After an intended change, the test writes the new listing beside the build's tests
// (main_layout.actual.txt): check the difference, then copy it over the listing.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fakes/listing.h"
#include "qt/main_layout.h"

namespace tqm::qt {
namespace {

std::ostream& operator<<(std::ostream& out, const TwipsRect& r) {
  return out << r.left << "," << r.top << "," << r.width << "," << r.height;
}

std::string LayoutListing() {
  std::ostringstream out;
  for (const ControlLook& look : MainLayout()) {
    out << "look " << look.name << " rect=" << look.rect << " font=" << look.font.family << ":"
        << look.font.points << ":" << look.font.bold << " align=" << static_cast<int>(look.align)
        << " colour=";
    if (look.text_colour) out << *look.text_colour;
    out << " expert=";
    if (look.expert) out << *look.expert;
    out << "\n";
  }
  for (const ExpertLabel& label : ExpertLabels()) {
    out << "label " << label.name << " caption=" << label.caption << " rect=" << label.rect << "\n";
  }
  return out.str();
}

TEST(MainLayoutTable, IsExactlyTheCheckedInListing) {
  ExpectListing(LayoutListing(), TQM_MAIN_LAYOUT_LISTING, TQM_MAIN_LAYOUT_ACTUAL);
}

}  // namespace
}  // namespace tqm::qt
