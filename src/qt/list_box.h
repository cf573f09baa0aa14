#pragma once
// A drop-down list over QComboBox with the window's list rules: positions from 0, -1 for
// no selection showing no text, positions outside -1..count-1 refused with the list left
// as it was. An editable list shows its own text ("请选择") until an entry is chosen.

#include <QComboBox>
#include <string>

#include "ui/control_interfaces.h"

namespace tqm::qt {

class ComboListBox : public IListBox {
 public:
  // For an editable list, `own_text` is what it shows before an entry is chosen.
  ComboListBox(QComboBox& combo, bool editable, const std::string& own_text = {});

  void Clear() override;
  void AddItem(const std::string& text) override;
  int Count() const override { return combo_.count(); }
  std::string ItemText(int position) const override;
  std::string Text() const override;
  int Selected() const override { return combo_.currentIndex(); }
  bool SetSelected(int position) override;
  void SetEnabled(bool on) override { combo_.setEnabled(on); }
  bool Enabled() const override { return combo_.isEnabled(); }
  void SetItemToolTip(int position, const std::string& text) override;

 private:
  QComboBox& combo_;
};

}  // namespace tqm::qt
