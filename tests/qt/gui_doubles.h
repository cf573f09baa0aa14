#pragma once
// Stand-ins for the user's settings and for modal message boxes, so window tests neither
// touch the user's configuration nor wait for a click on a box.

#include <map>
#include <string>
#include <vector>

#include "ui/control_interfaces.h"

namespace tqm::qt::testing {

class MemorySettings : public ISettingsStore {
 public:
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) override {
    const auto it = values.find(section + "/" + key);
    return it == values.end() ? fallback : it->second;
  }
  void Write(const std::string& section, const std::string& key,
             const std::string& value) override {
    values[section + "/" + key] = value;
  }
  std::map<std::string, std::string> values;
};

class RecordingMessages : public IMessageBox {
 public:
  void Show(const std::string& text, MessageIcon, const std::string&) override {
    shown.push_back(text);
  }
  std::vector<std::string> shown;
};

}  // namespace tqm::qt::testing
