#pragma once
// The window's open port lent to a bus operation that runs the master library's exchange
// on a worker thread. The port and its serial layer belong to the user-interface thread:
// the worker's line (Line(), a master::ILine) hands its requests over, and Pump(), run
// from a timer on the user-interface thread, writes them to the port, reads what arrived
// and applies the line settings asked for. The worker's waits end at their deadline, when
// bytes arrive, or when the loan ends (End): a closed port, a lost device or a cancel
// never leave the worker waiting for the user-interface thread.
//
// The worker may also post tasks (its progress, its results) that Pump runs on the
// user-interface thread in the order posted.
//
// A read's deadline is the line's: it passes only once the user-interface thread has read
// the port after it, so a moment in which a loaded machine holds that thread back never
// turns a reply that was there into no answer.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "master/line.h"
#include "protocol/codec.h"
#include "serial/ccomm.h"
#include "serial/serial_layer.h"

namespace tqm {

// The framing of the window's open port, as the master library names it.
master::LinkSettings LinkOf(const cComm& comm);

// The serial layer's codes for `link` (serial/line_tables.h): baud code and mode; none for
// what the window's ports cannot take (a rate outside the table, 1.5 stop bits, mark or
// space parity).
struct LayerCodes {
  int baud_code;
  int mode;
};
std::optional<LayerCodes> CodesOf(const master::LinkSettings& link);

class PortLoan {
 public:
  // `wake`, called from the worker, asks the user-interface thread for a Pump soon (the
  // timer's next tick serves as well, a little later).
  // `gateway`: the Modbus TCP gateway the port reaches its modules through ("host:502"),
  // empty for any other port.
  PortLoan(ISerialLayer& layer, int32_t port, const master::LinkSettings& link, bool network,
           std::string gateway = {}, std::function<void()> wake = {});
  ~PortLoan();
  PortLoan(const PortLoan&) = delete;
  PortLoan& operator=(const PortLoan&) = delete;

  // ---- the worker's side ----
  master::ILine& Line() { return line_; }
  // Runs `task` on the user-interface thread at the next Pump.
  void Post(std::function<void()> task);

  // ---- the user-interface thread's side ----
  void Pump();
  // From now on every wait of the worker's line returns, with `why` as the line's failure.
  void End(master::LineFault fault, std::string why);
  bool Ended() const;
  // The port's own line settings again, if a Configure of the worker changed them.
  void RestoreLink();
  // Drops the tasks not yet run (the receiver of their results is going away).
  void DropTasks();

 private:
  class WorkerLine : public master::ILine {
   public:
    explicit WorkerLine(PortLoan& loan) : loan_(loan) {}
    std::optional<master::LineError> Configure(const master::LinkSettings& settings) override;
    std::optional<master::LineError> Write(std::span<const uint8_t> bytes) override;
    master::ReadResult Read(std::span<uint8_t> buffer, master::Micros deadline) override;
    void DiscardInput() override;
    bool IsNetwork() const override { return loan_.network_; }
    std::string GatewayName() const override { return loan_.gateway_; }
    master::IClock& Clock() override { return master::SteadyClock(); }

   private:
    PortLoan& loan_;
  };

  // Waits (the lock held) until `done` holds, the loan ends or `deadline` passes; the
  // loan's failure when it ended.
  template <typename Done>
  std::optional<master::LineError> WaitFor(std::unique_lock<std::mutex>& lock, Done done,
                                           master::Micros deadline);
  std::optional<master::LineError> Ask(std::unique_lock<std::mutex>& lock);
  void ReadPort();
  void ApplyCodes(const master::LinkSettings& link);

  ISerialLayer& layer_;
  const int32_t port_;
  const master::LinkSettings own_link_;
  const bool network_;
  const std::string gateway_;
  std::function<void()> wake_;
  WorkerLine line_{*this};

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Requests of the worker, served by the next Pump in this order: discard, configure, write.
  bool discard_ = false;
  std::optional<master::LinkSettings> configure_;
  ByteArray outgoing_;
  bool write_waiting_ = false;
  std::optional<master::LineError> result_;
  std::deque<uint8_t> incoming_;
  uint64_t pumps_ = 0;  // turns of the user-interface thread so far
  std::optional<master::LineError> ended_;
  bool link_changed_ = false;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace tqm
