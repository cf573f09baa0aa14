#pragma once
// The main window's logic on a fake view, a scripted serial line and virtual time, with
// helpers to make frames and modules.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_main_view.h"
#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "protocol/codec.h"
#include "ui/frm_main.h"

namespace tqm::fakes {

inline ByteArray Hex(std::string_view text) {
  return *GetByteArrForHexString(text, " ");
}

// Members in order of construction; the window goes first at destruction.
struct WindowRig {
  VirtualClock clock;
  ScriptedSerial serial{clock};
  FakeMainView view{clock};
  std::unique_ptr<frmMain> window;

  // Ports present at load; the window is made and loaded.
  void LoadWith(const std::vector<int>& ports) {
    for (int n : ports) serial.AddPort(n);
    window = std::make_unique<frmMain>(view, serial, clock);
    window->Load();
  }

  // Chooses the entry "COM<port>" and the baud-rate entry `rate`, and clicks open.
  void OpenPort(int port, std::string_view rate = "9600") {
    Choose("ComboPort", "COM" + std::to_string(port));
    Choose("Combt", rate);
    view.Click("cmdOpenPort");
  }

  void Choose(std::string_view list, std::string_view entry) {
    FakeList& l = view.ListOf(list);
    for (int i = 0; i < l.Count(); ++i) {
      if (l.ItemText(i) == entry) {
        l.SetSelected(i);
        return;
      }
    }
    ADD_FAILURE() << "no entry " << entry << " in " << list;
  }

  // A module on `port` that answers every write with `reply` (20 ms later).
  void AnswerEveryWrite(int port, ByteArray reply) {
    serial.AddPort(port).responder = [reply](const ByteArray&, int32_t, int) {
      return std::optional<ScriptedSerial::Answer>(ScriptedSerial::Answer{reply});
    };
  }

  std::string Monitor() { return view.Box("txtMonitor").Text(); }
  std::string Text(std::string_view box) { return view.Box(box).Text(); }
};

}  // namespace tqm::fakes
