#include "qt/list_box.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace tqm::qt {

ComboListBox::ComboListBox(QComboBox& combo, bool editable, const std::string& own_text)
    : combo_(combo) {
  combo_.setEditable(editable);
  if (editable) {
    // Typing names no new entry; the entries are the module's fixed choices.
    combo_.setInsertPolicy(QComboBox::NoInsert);
    combo_.setCurrentIndex(-1);
    combo_.setEditText(QString::fromStdString(own_text));
  }
}

void ComboListBox::Clear() {
  combo_.clear();
}

void ComboListBox::AddItem(const std::string& text) {
  // QComboBox selects the first entry added to an empty list; the window's lists stay
  // without a selection until one is set, and an editable list keeps its own text.
  const int selected = combo_.currentIndex();
  const QString shown = combo_.currentText();
  const QSignalBlocker quiet(combo_);
  combo_.addItem(QString::fromStdString(text));
  if (combo_.currentIndex() != selected) {
    combo_.setCurrentIndex(selected);
    if (combo_.isEditable()) combo_.setEditText(shown);
  }
}

void ComboListBox::SetItemToolTip(int position, const std::string& text) {
  if (position < 0 || position >= combo_.count()) return;
  combo_.setItemData(position, text.empty() ? QVariant() : QVariant(QString::fromStdString(text)),
                     Qt::ToolTipRole);
}

std::string ComboListBox::ItemText(int position) const {
  return combo_.itemText(position).toStdString();
}

std::string ComboListBox::Text() const {
  return combo_.currentText().toStdString();
}

bool ComboListBox::SetSelected(int position) {
  if (position < -1 || position >= combo_.count()) return false;
  combo_.setCurrentIndex(position);
  // An editable list with nothing chosen shows no text, like any other list.
  if (position == -1 && combo_.isEditable()) combo_.setEditText(QString());
  return true;
}

}  // namespace tqm::qt
