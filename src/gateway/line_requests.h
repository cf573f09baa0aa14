#pragma once
// Work that comes to a line from outside its poll plan: a remote set or a read on demand
// (validated before they get here), a raw request frame from the shared line and one
// register from the Modbus TCP door. Queued per line and taken between two polls, so none
// waits longer than the exchange under way; the queue is bounded, and a request it cannot
// take is answered at once. Reads on demand of one parameter that wait together are one
// read: the line serves them all at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gateway/reading.h"
#include "gateway/shared_frames.h"
#include "master/line.h"
#include "master/module_client.h"
#include "protocol/codec.h"
#include "protocol/parameters.h"

namespace tqm::gateway {

struct SetOutcome {
  bool sent = false;                      // something went out on the line
  std::optional<Value> read_back;         // the value read back after the write
  std::optional<master::ModuleFailure> failure;
  std::string note;                       // what the user must know beyond the result
};

struct SetRequest {
  uint8_t station = 0;
  const Parameter* param = nullptr;
  Value value;
  std::string origin;  // who asked, for the log: the topic, the client
  std::function<void(const SetOutcome&)> done;
};

struct RawRequest {
  SharedRequest request;  // from the shared line (shared_frames.h)
  std::string origin;     // the shared line's peer
  // The module's reply frame; none when nothing (or nothing valid) came back.
  std::function<void(std::optional<ByteArray>)> done;
};

struct GetOutcome {
  bool sent = false;               // the read went out on the line
  std::optional<Reading> reading;  // what it gave (also published as a reading)
  std::string reason;              // without a reading: why (nothing sent: why not)
};
using GetDone = std::function<void(const GetOutcome&)>;

struct GetRequest {
  uint8_t station = 0;
  const Parameter* param = nullptr;
  std::vector<GetDone> waiting;  // every get the one read answers
};


// What became of one register from the Modbus TCP door, as a Modbus server answers: the
// word read (or written), or an exception code: the module's own, 0B when it did not
// answer (or answered damaged), 0A when the line is down or the request never reached it.
struct RegisterOutcome {
  uint16_t word = 0;
  uint8_t exception = 0;  // 0: done
};

struct RegisterRequest {
  SharedRequest request;  // one register read (03) or written (06)
  std::string origin;     // the Modbus TCP client's address, for the log
  std::function<void(RegisterOutcome)> done;
};

using LineRequest = std::variant<SetRequest, RawRequest, GetRequest, RegisterRequest>;

// Answers a request that will never reach the line, saying why.
void Refuse(LineRequest& request, const std::string& why);

class RequestQueue {
 public:
  explicit RequestQueue(std::size_t bound = 64) : bound_(bound) {}

  // False when the queue is full or stopped (the request is answered with the reason). A
  // get for a parameter that a queued get already asks for joins it, taking no place.
  bool Push(LineRequest request);
  std::optional<LineRequest> Pop();
  bool Empty() const;

  // Waits until the steady clock's `until` (master::SteadyClock's microseconds), a request
  // arrives or Stop is called.
  void WaitUntil(master::Micros until);
  void Stop();
  bool Stopped() const;
  // Called after a request is queued and after Stop, outside the queue's lock: for a line
  // whose waits are not WaitUntil's (a fiber's). Set before the queue is used.
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  const std::size_t bound_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<LineRequest> queue_;
  bool stopped_ = false;
  std::function<void()> changed_;
};

}  // namespace tqm::gateway
