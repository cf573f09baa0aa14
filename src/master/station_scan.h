#pragma once
// A walk over station addresses on one line, to find the modules on a bus: fast, because
// an absent station is the common case and costs the walk its whole timeout, and honest,
// because a bus has its own ways of answering badly.
//
// Each station is asked for its hardware ID once, and waited for only until the first byte
// of its reply would have come (FirstByteWaitMs: the request's time, the module's turnaround,
// one character and the adapter's latency, unless a timeout is given); a reply begun by then
// is taken to its length. Silence means no module and is not asked again.
// A damaged answer means something is there: it is asked once more. A station whose answers
// come damaged every time is most likely two modules set to one address, whose replies
// collide on the wires; the ID differs from module to module, so their replies never agree.
// A module that answers is then asked for the details the caller wants (its sensor type and
// temperature, say).
//
// A module slower than the short timeout answers into the next station's probe: its whole,
// sound reply under its own station is known for what it is, the next station is asked
// again as if nothing had come, and the late module, passed as silent, is asked once more
// with a longer timeout (and read with it) and listed as late. A damaged reply under another
// station (a collision's, late) is no sign of the station asked either: it is asked again,
// and the other station too, listed only if it answers then. After the last station, whose
// late reply no next probe hears, the line is listened to for the rest of the longer
// timeout.
//
// For the command-line tool and the window's bus view alike: progress goes to a callback
// after every station, and a cancel flag is looked at between stations.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "master/exchange.h"
#include "master/line_timing.h"
#include "master/module_client.h"
#include "protocol/parameters.h"

namespace tqm::master {

struct StationScanOptions {
  std::vector<uint8_t> stations{};  // walked in this order
  std::optional<int> timeout_ms{};  // none: FirstByteWaitMs for the line
  int gap_ms = 0;                   // the exchange's idle gap before each request
  // Further probes of a silent station: none, as silence is an absent module's answer; a
  // line known to lose requests may ask for more.
  int silent_retries = 0;
  // Read from every module found, after its ID.
  std::vector<const Parameter*> details{};
  // The turnaround allowed a module, and the adapter's latency timer (adapter_latency.h;
  // 0 for a line that hands bytes on as they come), for the wait of a probe.
  int turnaround_ms = kScanTurnaroundMs;
  int latency_ms = 0;
};

// The details a scan reads by default: the sensor type and the temperature.
std::vector<const Parameter*> DefaultScanDetails();

enum class StationVerdict : uint8_t {
  Found,      // a module answered (perhaps with a refusal: it is there all the same)
  Damaged,    // an answer came damaged, and the station was silent when asked again
  Colliding,  // every answer came damaged: probably two modules at one address
};

struct StationDetail {
  const Parameter* param;
  std::variant<Value, ModuleFailure> value;
};

struct StationFinding {
  uint8_t station = 0;
  StationVerdict verdict = StationVerdict::Found;
  std::string text;                    // Damaged, Colliding: what the damaged answer was
  std::vector<StationDetail> details;  // Found: the ID, then the details asked for
  // Its reply to the probe came after the probe's timeout, into the next station's: it was
  // asked again, and read, with LateTimeoutMs. Found: it answered then; Damaged: it did not
  // (text: the late reply).
  bool late = false;
};

struct StationScanProgress {
  std::size_t done = 0;     // stations walked
  std::size_t total = 0;    // stations to walk
  uint8_t station = 0;      // the station just walked
  std::size_t found = 0;    // modules found so far (verdict Found)
  std::size_t damaged = 0;  // stations whose answers came damaged or collided: no module
  Micros elapsed = 0;
  Micros left = 0;  // estimated from the time per station so far
};

struct StationScanReport {
  std::vector<StationFinding> findings;  // in the order walked; absent stations are left out
  std::size_t walked = 0;
  bool cancelled = false;
  std::optional<LineError> port_failure;  // the line failed: the walk stopped there
};

class StationScan {
 public:
  using Progress = std::function<void(const StationScanProgress&)>;
  // Each finding as soon as it is made (a view that fills its list as the walk goes on).
  using Found = std::function<void(const StationFinding&)>;

  StationScan(ILine& line, const LinkSettings& settings, StationScanOptions options,
              FrameLog log = {});

  // The timeout of one probe, in ms.
  int TimeoutMs() const { return exchange_.TimeoutMs(); }
  // The timeout of the second look at a module that answered late, in ms.
  int LateTimeoutMs() const { return late_timeout_ms_; }

  // Walks every station, or until `cancel` (when given) is set or the line fails.
  StationScanReport Run(const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr,
                        const Found& found = {});

 private:
  // A whole reply that came from another station instead of the one asked.
  struct HeardLate {
    uint8_t station;
    bool sound;  // a whole reply; else a damaged one, which a bit error may have misnamed
    std::string text;
  };
  std::optional<StationFinding> Probe(uint8_t station, int timeout_ms,
                                      std::optional<LineError>& port_failure,
                                      std::vector<HeardLate>& late);
  // Reads once; another station's late reply is noted in `late` and the read asked again.
  ExchangeResult Ask(uint8_t station, uint16_t reg, int timeout_ms, std::vector<HeardLate>& late);
  StationDetail ReadDetail(uint8_t station, const Parameter& param, int timeout_ms,
                           std::vector<HeardLate>& late);
  // The second look at the stations in `late` that were walked and passed as silent.
  void LookAgain(const std::vector<HeardLate>& late, StationScanReport& report,
                 const std::vector<uint8_t>& walked, const Found& found);

  StationScanOptions options_;
  Exchange exchange_;
  int late_timeout_ms_;
};

// "probably two modules at one address" and the like: the verdict in words.
std::string_view VerdictText(StationVerdict verdict);

}  // namespace tqm::master
