#pragma once
// One line's work, one step at a time: open the line (again, after it went away, with a
// backoff of at most 5 s), run a queued request, or run the next read of the poll plan and
// report it. Everything waits through the line's clock and the injected opener, so the
// whole of a line's behaviour runs on virtual time in tests; LineWorker gives it a thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gateway/config.h"
#include "gateway/line_requests.h"
#include "gateway/log.h"
#include "gateway/poll_plan.h"
#include "gateway/reading.h"
#include "master/exchange.h"
#include "master/local_line.h"

namespace tqm::gateway {

using LineOpener =
    std::function<master::OpenResult(const std::string& port, const master::LinkSettings& link)>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Backoff between attempts to open a line: doubling from the first, never above the last,
// so a device that returns is in use again within 5 s.
inline constexpr Micros kFirstReopenUs = 250'000;
inline constexpr Micros kLastReopenUs = 5'000'000;
// The span over which the line's load is measured.
inline constexpr Micros kLoadSpanUs = 5'000'000;

class LinePoller {
 public:
  LinePoller(LineConfig config, LineOpener opener, master::IClock& clock, RequestQueue& queue,
             IGatewayEvents& events, ILog& log,
             WallClock wall = [] { return std::chrono::system_clock::now(); });
  ~LinePoller();

  // Does one thing and returns none, or returns the time until which there is nothing to do
  // (a queued request ends the wait early).
  std::optional<Micros> Step();

  bool IsOpen() const { return exchange_ != nullptr; }
  const PollPlan& Plan() const { return plan_; }
  const LineConfig& Config() const { return config_; }

 private:
  void Open(Micros now);
  void Lost(const std::string& why);
  void Close();
  // Reads `param` of `station` once, books the request and logs a failed read; none when the
  // port failed (the line is then lost).
  std::optional<Reading> ReadOnce(uint8_t station, const Parameter& param);
  void RunRead(const ReadStep& step);
  void RunGet(GetRequest& get);
  void RunSet(SetRequest& set);
  void RunRaw(RawRequest& raw);
  void RunRegister(RegisterRequest& work);
  // One register of a client's request on the line (the shared line's or the Modbus TCP
  // door's), accounted as the line's load; a write is logged with `client`, and a lost port
  // closes the line.
  master::ExchangeResult RunShared(const SharedRequest& r, const std::string& client);
  // Runs the next queued request; false when none waits.
  bool RunQueued();
  // Books one request's time on the line.
  // `fault`: none when the module answered as asked.
  void Account(Micros start, std::optional<master::ModuleFault> fault);

  LineConfig config_;
  LineOpener opener_;
  master::IClock& clock_;
  RequestQueue& queue_;
  IGatewayEvents& events_;
  ILog& log_;
  WallClock wall_;

  std::unique_ptr<master::ILine> line_;
  std::unique_ptr<master::Exchange> exchange_;
  PollPlan plan_;
  Micros reopen_at_ = 0;
  Micros backoff_ = kFirstReopenUs;
  std::string down_reason_;  // why the line is not open; "" before the first attempt
  Micros ready_at_ = 0;      // the line's idle gap ends
  // Due reads run while a request waits, at most one round of the line's reads in a row.
  const std::size_t reads_per_round_;
  std::size_t reads_passed_ = 0;
  Micros load_from_ = 0;
  Micros busy_ = 0;
};

}  // namespace tqm::gateway
