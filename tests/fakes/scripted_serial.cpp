/*
 * A scripted serial layer for tests. Ports are kept in a map keyed by port number, and each port
 * carries the results a test scripts plus the state the layer changes. Every sio_ call checks the
 * port's flags and is logged in calls_, except a read that returns nothing. A write goes to the
 * port's responder, and any answer is scheduled on the virtual clock through DeliverAt. The answer
 * lands in `pending` only when the test advances that clock far enough, and the next sio_read
 * takes it from there.
 */
#include "fakes/scripted_serial.h"

#include <algorithm>

namespace tqm::fakes {
namespace {
// Baud codes are the positions of the rate table; kept here so the fake does not lean on
// the code under test to decode them.
constexpr int32_t kRates[] = {50,    75,    110,    134,    150,    300,   600,
                              1200,  1800,  2400,   4800,   7200,   9600,  19200,
                              38400, 57600, 115200, 230400, 460800, 921600};
}  // namespace

// An empty `device` counts as unset. An unknown port also falls back, so port 3 is named
// "scripted3".
std::string ScriptedSerial::DeviceName(int port) const {
  const auto it = ports_.find(port);
  if (it != ports_.end() && !it->second.device.empty()) return it->second.device;
  return "scripted" + std::to_string(port);
}

ScriptedSerial::Port* ScriptedSerial::Find(int n) {
  auto it = ports_.find(n);
  return it == ports_.end() ? nullptr : &it->second;
}

// operator[] creates the port with default fields if it is missing. Bytes can therefore be queued
// for a port a test never added, and that port then counts as present.
void ScriptedSerial::Deliver(int n, const ByteArray& bytes) {
  auto& p = ports_[n];
  p.pending.insert(p.pending.end(), bytes.begin(), bytes.end());
}

// The bytes are captured by value, so the caller's buffer may go before the action runs. The clock
// moves a time already past up to now.
void ScriptedSerial::DeliverAt(int n, uint64_t at, const ByteArray& bytes) {
  clock_.At(at, [this, n, bytes] { Deliver(n, bytes); });
}

int ScriptedSerial::CountCalls(const std::string& op) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; }));
}

// Return codes: -1 when the port is unknown or absent, reporting the port's scripted failure or
// NotFound when there is no port at all. -2 when it is already open. 0 on success. The outcome is
// kept per port number for LastOpenFailure.
int ScriptedSerial::sio_open(int port) {
  calls_.push_back({"open", port});
  Port* p = Find(port);
  if (!p || !p->present) {
    last_failure_[port] = p ? p->failure : OpenFailure::NotFound;
    return -1;
  }
  if (p->open) {
    last_failure_[port] = OpenFailure::Busy;
    return -2;
  }
  p->open = true;
  last_failure_[port] = OpenFailure::None;
  return 0;
}

int ScriptedSerial::sio_close(int port) {
  calls_.push_back({"close", port});
  if (Port* p = Find(port)) p->open = false;
  return 0;
}

// The scripted ioctl_result is returned before the rate is checked, so a failing ioctl leaves baud
// and mode as they were.
int ScriptedSerial::sio_ioctl(int port, int baud_code, int mode) {
  calls_.push_back({"ioctl", port, baud_code});
  Port* p = Find(port);
  if (!p || !p->open) return -1;
  if (p->ioctl_result != 0) return p->ioctl_result;
  if (baud_code < 0 || baud_code >= static_cast<int>(std::size(kRates))) return -1;
  p->baud = kRates[baud_code];
  p->mode = mode;
  return 0;
}

// These three return the scripted result only on an open port, and -1 otherwise.
int ScriptedSerial::sio_flowctrl(int port, int mode) {
  calls_.push_back({"flowctrl", port, mode});
  Port* p = Find(port);
  return p && p->open ? p->flowctrl_result : -1;
}

int ScriptedSerial::sio_DTR(int port, int mode) {
  calls_.push_back({"DTR", port, mode});
  Port* p = Find(port);
  return p && p->open ? p->dtr_result : -1;
}

int ScriptedSerial::sio_RTS(int port, int mode) {
  calls_.push_back({"RTS", port, mode});
  Port* p = Find(port);
  return p && p->open ? p->rts_result : -1;
}

// This works on a closed port as well, giving the last rate set or the 9600 default. An unknown
// port gives 0.
int32_t ScriptedSerial::sio_getbaud(int port) {
  calls_.push_back({"getbaud", port});
  Port* p = Find(port);
  return p ? p->baud : 0;
}

// Always reports success, with 0 ms for an unknown port.
int ScriptedSerial::sio_GetWriteTimeouts(int port, int32_t& total_ms) {
  calls_.push_back({"GetWriteTimeouts", port});
  Port* p = Find(port);
  total_ms = p ? p->write_timeout : 0;
  return 0;
}

int ScriptedSerial::sio_SetWriteTimeouts(int port, int32_t total_ms) {
  calls_.push_back({"SetWriteTimeouts", port, total_ms});
  if (Port* p = Find(port)) p->write_timeout = total_ms;
  return 0;
}

// An empty poll is not logged, so idle reads add no calls. Example: len 4 with 6 bytes pending
// copies 4 and leaves 2.
int ScriptedSerial::sio_read(int port, uint8_t* buf, int len) {
  Port* p = Find(port);
  if (!p || !p->open || p->lost || p->pending.empty()) return 0;
  const int n = std::min<int>(len, static_cast<int>(p->pending.size()));
  std::copy_n(p->pending.begin(), n, buf);
  p->pending.erase(p->pending.begin(), p->pending.begin() + n);
  calls_.push_back({"read", port, n});
  return n;
}

// The call is logged before the checks, so refused writes show in Calls() too.
int ScriptedSerial::sio_write(int port, const uint8_t* buf, int len) {
  calls_.push_back({"write", port, len});
  Port* p = Find(port);
  if (!p || !p->open || p->lost || len <= 0) return -1;
  ByteArray bytes(buf, buf + len);
  p->written.push_back(bytes);
  p->timeout_at_write.push_back(p->write_timeout);
  all_written_.push_back(bytes);
  if (p->responder) {
    // The responder sees the rate and mode in force, so it can ignore a frame sent at the wrong
    // rate. Its answer is timed from the virtual moment of the write.
    if (auto answer = p->responder(bytes, p->baud, p->mode)) {
      DeliverAt(port, clock_.Now() + answer->delay_ms, answer->bytes);
    }
  }
  return len;
}

// Unknown ports are never lost.
bool ScriptedSerial::Lost(int port) const {
  auto it = ports_.find(port);
  return it != ports_.end() && it->second.lost;
}

// A port that was never opened reports None.
OpenFailure ScriptedSerial::LastOpenFailure(int port) const {
  auto it = last_failure_.find(port);
  return it == last_failure_.end() ? OpenFailure::None : it->second;
}

}  // namespace tqm::fakes
