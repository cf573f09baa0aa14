#pragma once
// Measures texts against the room their control's style gives them: a button's caption
// against its contents rectangle, a drop-down entry against the edit field beside the
// arrow, a panel caption against the panel's width, a box's text against the box's text
// area. A text that needs more room than it gets is drawn cut off.

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace tqm::qt::testing {

struct Misfit {
  std::string control;  // object name
  QString text;
  int needed_px = 0;    // width the text takes, rounded up
  int room_px = 0;      // width the style leaves for it
  std::string Describe() const;
};

// Every text of every visible widget under `root` (list entries all, shown or not), plus
// `extra` texts that a box or list may come to show (value texts, port entries), keyed by
// control name.
struct ExtraText {
  std::string control;
  QString text;
};
std::vector<Misfit> FindMisfits(QWidget& root, const std::vector<ExtraText>& extra = {});

}  // namespace tqm::qt::testing
