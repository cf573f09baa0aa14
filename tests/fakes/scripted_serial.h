#pragma once
// A scripted serial layer for tests: which port numbers open, what a port answers to
// what is written, bytes arriving at given virtual times, and a log of every call.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/virtual_clock.h"
#include "protocol/codec.h"
#include "serial/serial_layer.h"

namespace tqm::fakes {

class ScriptedSerial : public ISerialLayer {
 public:
  // A responder sees every write on its port with the baud rate and mode in force and
  // may answer; the answer arrives `delay_ms` after the write, or not at all.
  struct Answer {
    ByteArray bytes;
    uint64_t delay_ms = 20;
  };
  using Responder =
      std::function<std::optional<Answer>(const ByteArray& written, int32_t baud, int mode)>;

  struct Call {
    std::string op;
    int port;
    int64_t arg = 0;
  };

  struct Port {
    bool present = true;
    OpenFailure failure = OpenFailure::NotFound;  // reported when not present
    int ioctl_result = 0;
    int flowctrl_result = 0;
    int dtr_result = 0;
    int rts_result = 0;
    // Bytes the serial driver holds for the next reads.
    std::deque<uint8_t> pending;
    Responder responder;
    // State set through the layer.
    bool open = false;
    int32_t baud = 9600;
    int mode = 3;
    int32_t write_timeout = 0;
    std::vector<ByteArray> written;
    std::vector<int32_t> timeout_at_write;  // the total write timeout in force at each write
    // The device went away while open (an adapter pulled out): reads and writes fail.
    bool lost = false;
    // The name the layer gives the port's device ("scripted<n>" when empty), such as a
    // network address.
    std::string device;
  };

  explicit ScriptedSerial(VirtualClock& clock) : clock_(clock) {}

  Port& AddPort(int n) { return ports_[n]; }
  Port* Find(int n);
  // Bytes that become readable on port `n` at once, or at virtual time `at`.
  void Deliver(int n, const ByteArray& bytes);
  void DeliverAt(int n, uint64_t at, const ByteArray& bytes);

  const std::vector<Call>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // Forgets the record of calls and writes (every port's too), so a long run on virtual
  // time measures the code under test and not this record.
  void ForgetHistory() {
    calls_.clear();
    all_written_.clear();
    for (auto& [n, port] : ports_) {
      port.written.clear();
      port.timeout_at_write.clear();
    }
  }
  // Every frame written on any port, in order.
  const std::vector<ByteArray>& AllWritten() const { return all_written_; }
  int CountCalls(const std::string& op) const;

  // ISerialLayer
  int sio_open(int port) override;
  int sio_close(int port) override;
  int sio_ioctl(int port, int baud_code, int mode) override;
  int sio_flowctrl(int port, int mode) override;
  int sio_DTR(int port, int mode) override;
  int sio_RTS(int port, int mode) override;
  int32_t sio_getbaud(int port) override;
  int sio_GetWriteTimeouts(int port, int32_t& total_ms) override;
  int sio_SetWriteTimeouts(int port, int32_t total_ms) override;
  int sio_read(int port, uint8_t* buf, int len) override;
  int sio_write(int port, const uint8_t* buf, int len) override;
  OpenFailure LastOpenFailure(int port) const override;
  std::string DeviceName(int port) const override;
  bool Lost(int port) const override;
  std::string LostText(int port) const override { return Lost(port) ? "device removed" : ""; }

 private:
  VirtualClock& clock_;
  std::map<int, Port> ports_;
  std::map<int, OpenFailure> last_failure_;
  std::vector<Call> calls_;
  std::vector<ByteArray> all_written_;
};

}  // namespace tqm::fakes
