/*
 * FindMisfits walks `root` and every widget under it and keeps each named, visible label, button,
 * panel, line edit or drop-down list. A helper for each kind asks the control's own style how wide
 * the text area is, building the style option the way painting would. Needed measures each text's
 * advance in the control's font. Every text wider than its room becomes a Misfit, and Describe
 * turns one into a line of report.
 */
#include "text_fit.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <sstream>

namespace tqm::qt::testing {
namespace {

// A line edit keeps 2 px of its text area free on either side (QLineEdit's own margin).
constexpr int kLineEditMargin = 2;

// Every '&' is taken out first, so mnemonic marks are not measured. The fractional advance is
// rounded up, so 41.3 px counts as 42.
int Needed(const QWidget& widget, const QString& text) {
  QString shown = text;
  shown.remove(QLatin1Char('&'));
  return static_cast<int>(std::ceil(QFontMetricsF(widget.font()).horizontalAdvance(shown)));
}

// The default-button feature goes into the option, so the style lays out the same frame it draws
// for that button.
int ButtonRoom(const QPushButton& button) {
  QStyleOptionButton opt;
  opt.initFrom(&button);
  opt.text = button.text();
  if (button.isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
  return button.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &button).width();
}

// Example: a panel 300 px wide whose caption starts at x = 8 leaves 300 - 16 = 284 px. A negative
// start is clamped to 0.
int PanelRoom(const QGroupBox& box) {
  QStyleOptionGroupBox opt;
  opt.initFrom(&box);
  opt.text = box.title();
  opt.lineWidth = 1;
  opt.textAlignment = box.alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label = box.style()->subControlRect(QStyle::CC_GroupBox, &opt,
                                                  QStyle::SC_GroupBoxLabel, &box);
  // The caption starts where the style puts it and must end before the frame's right
  // corner, as far in as it starts on the left.
  return box.width() - 2 * std::max(0, label.left());
}

// The frame width counts only when the edit has a frame. The text margins and then 2 px on each
// side come off the contents rectangle, so 100 px with no margins leaves 96.
int LineEditRoom(const QLineEdit& edit) {
  QStyleOptionFrame opt;
  opt.initFrom(&edit);
  opt.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                              &opt, &edit)
                                  : 0;
  QRect r = edit.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &edit);
  r = r.marginsRemoved(edit.textMargins());
  return r.width() - 2 * kLineEditMargin;
}

// SC_All lets the style place the arrow, so the edit field is what remains beside it. A 60 px
// field leaves 58 px for a closed list and 56 px for an editable one.
int ComboRoom(const QComboBox& combo) {
  QStyleOptionComboBox opt;
  opt.initFrom(&combo);
  opt.editable = combo.isEditable();
  opt.frame = combo.hasFrame();
  opt.subControls = QStyle::SC_All;
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                    QStyle::SC_ComboBoxEditField, &combo);
  // The label of a closed list is drawn 1 px in from the field on either side; an editable
  // list's line edit keeps its own margin.
  return field.width() - (combo.isEditable() ? 2 * kLineEditMargin : 2);
}

}  // namespace

// Reads, for example, ComboPort: "COM16" needs 42 px, has 38.
std::string Misfit::Describe() const {
  std::ostringstream out;
  out << control << ": \"" << text.toStdString() << "\" needs " << needed_px << " px, has "
      << room_px;
  return out.str();
}

// findChildren reaches all descendants, not only direct children. The root is prepended so its own
// text is measured too.
std::vector<Misfit> FindMisfits(QWidget& root, const std::vector<ExtraText>& extra) {
  std::vector<Misfit> found;
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* widget : widgets) {
    // isVisibleTo checks whether the widget would show once the root is shown, so a hidden panel's
    // children are skipped.
    if (widget->objectName().isEmpty() || !widget->isVisibleTo(&root)) continue;
    const std::string name = widget->objectName().toStdString();
    // Every branch that measures sets room. Widgets of any other kind take the last branch and are
    // skipped.
    int room = -1;
    QStringList texts;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // A wrapped label breaks its text across lines, so one line's width says nothing about it.
      if (label->wordWrap() || label->text().isEmpty()) continue;
      room = label->contentsRect().width() - 2 * label->margin();
      texts << label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      room = ButtonRoom(*button);
      texts << button->text();
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      room = PanelRoom(*box);
      texts << box->title();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // An editable list's own line edit is measured with its list.
      if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;
      room = LineEditRoom(*edit);
      texts << edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      room = ComboRoom(*combo);
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
      // The current text is added too, since an editable list may show a text that is not among
      // its items.
      texts << combo->currentText();
    } else {
      continue;
    }
    // Extra texts are matched to a control by object name alone.
    for (const ExtraText& more : extra) {
      if (more.control == name) texts << more.text;
    }
    // Duplicates go first, so each text is reported at most once per control.
    texts.removeDuplicates();
    for (const QString& text : texts) {
      if (text.isEmpty()) continue;
      const int needed = Needed(*widget, text);
      // The test is strictly greater, so a text exactly as wide as its room still fits.
      if (needed > room) found.push_back({name, text, needed, room});
    }
  }
  return found;
}

}  // namespace tqm::qt::testing
