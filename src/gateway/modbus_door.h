#pragma once
// One client of a line's Modbus TCP door, without its socket: the requests taken out of the
// client's byte stream, what each asks of the line register by register, and the replies in
// the order the requests came, each with its own transaction id. Pure and bounded: bytes
// in, one register at a time out to the line, replies out, so the listener around it only
// moves bytes and every decision is tested alone.
//
// The unit id is the station (1..247). Function 03 reads 1..125 registers one by one and
// answers them as one reply; 06 writes one register; 16 writes its registers as one 06
// each, in order, stopping at the first that fails. A register that fails answers the
// request with the exception it got. A write that the module's `set` list does not open
// (modbus_tcp_writes = "all" opens every one) is refused with exception 02 before anything
// is sent, a value that is none of the parameter's with 03; any other function gets 01.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "gateway/config.h"
#include "gateway/line_requests.h"
#include "protocol/mbap.h"

namespace tqm::gateway {

inline constexpr uint8_t kModbusIllegalFunction = 0x01;
inline constexpr uint8_t kModbusIllegalAddress = 0x02;
inline constexpr uint8_t kModbusIllegalValue = 0x03;
inline constexpr uint16_t kMaxReadRegisters = 125;
inline constexpr uint16_t kMaxWriteRegisters = 123;
// Requests of one client taken and not answered yet, at most; its further bytes wait in its
// socket.
inline constexpr std::size_t kDoorPendingBound = 16;

// What the door does with one request: registers read or written on the line, or an
// answer of its own at once.
struct DoorRead {
  uint16_t start = 0;
  uint16_t count = 0;
};
struct DoorWrite {
  uint16_t start = 0;
  std::vector<uint16_t> values;
  bool multiple = false;  // function 16
};
struct DoorAnswer {
  uint8_t exception = 0;
  std::string why;  // for the log, where a write was refused
};
using DoorPlan = std::variant<DoorRead, DoorWrite, DoorAnswer>;

DoorPlan PlanRequest(const Adu& request, const LineConfig& line);

// A fresh word the gateway polled itself (modbus_tcp_cache), or none.
using CachedWord = std::function<std::optional<uint16_t>(uint8_t station, uint16_t reg)>;

class DoorSession {
 public:
  DoorSession(const LineConfig& line, CachedWord cached = {});

  // Takes the client's bytes. False once the stream is malformed (Problem() says why): the
  // connection is then closed.
  bool Feed(std::span<const uint8_t> bytes);
  // Whether the session takes more bytes now: false while it holds its bound of requests.
  bool Hungry() const;
  // Requests completed by the bytes fed so far (for the idle clock).
  std::size_t RequestsTaken() const { return taken_; }

  // The register the line is to read or write next; none while one is with the line or
  // nothing waits. Each is handed out once, and answered by Done.
  std::optional<SharedRequest> NextForLine();
  void Done(const RegisterOutcome& outcome);

  // The replies ready to send, in order.
  ByteArray TakeOutput();
  // Refused writes since the last call, for the log.
  std::vector<std::string> TakeNotes();
  const std::string& Problem() const { return problem_; }

 private:
  struct Pending {
    Adu request;
    DoorPlan plan;
    std::vector<uint16_t> words;  // read so far
    std::size_t next = 0;         // registers done so far
    std::optional<ByteArray> reply;
  };
  // Takes the requests the input holds, up to the bound; how many.
  std::size_t TakeRequests();
  // Answers what can be answered without the line, in order, up to the first request that
  // needs it.
  void Advance();
  void Run();
  void Answer(Pending& pending, uint8_t exception);

  const LineConfig& line_;
  CachedWord cached_;
  ByteArray input_;
  std::deque<Pending> pending_;
  bool with_line_ = false;
  ByteArray output_;
  std::vector<std::string> notes_;
  std::string problem_;
  std::size_t taken_ = 0;
};

}  // namespace tqm::gateway
