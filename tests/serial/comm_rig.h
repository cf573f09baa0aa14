#pragma once
// A port object wired to virtual time and a scripted serial device, with a record of the
// virtual moments at which it raised OnComm.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fakes/scripted_serial.h"
#include "fakes/virtual_clock.h"
#include "serial/ccomm.h"
#include "platform/event.h"

namespace tqm::testing {

struct CommRig {
  explicit CommRig(uint32_t tick_start = 0) : clock(tick_start) { comm.InitObject(timer); }

  // Opens port `n` at `baud` with one stop bit and no parity at the current virtual time,
  // so the polls come 50, 100, 150 ... ms later.
  void Open(int n = 1, int32_t baud = 9600) {
    serial.AddPort(n);
    ASSERT_EQ(comm.OpenComm(n, baud, 0, 0), cComm::kOpenOk);
    opened_at = clock.Now();
  }
  // Virtual time of poll `k` (k = 0 is the first poll after the open).
  uint64_t Poll(uint64_t k) const { return opened_at + 50 * (k + 1); }

  fakes::VirtualClock clock;
  fakes::FakeTimer timer{clock};
  fakes::ScriptedSerial serial{clock};
  cComm comm{serial, clock};
  uint64_t opened_at = 0;
  std::vector<uint64_t> on_comm_at;
  ScopedConnection on_comm{comm.OnComm, [this] { on_comm_at.push_back(clock.Now()); }};
};

// `count` bytes that differ from their neighbours and do not repeat every 256, so a byte
// out of place or a window shifted by any amount shows.
inline ByteArray Pattern(std::size_t first, std::size_t count) {
  ByteArray out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = first + i;
    out[i] = static_cast<uint8_t>((k * 2654435761u) >> 13);
  }
  return out;
}

}  // namespace tqm::testing
