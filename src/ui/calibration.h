#pragma once
// The calibration assistant of the sensor offset ("传感器温度校准"): the technician holds
// the sensor at a known reference temperature and enters it; the assistant reads the
// temperature N times and shows the mean and the spread, refuses to go on while the spread
// is over the bound the user set, proposes the present offset plus reference minus mean
// (refused outside the parameter's range, -12.8..12.7 °C), writes it on request, reads
// again and shows the error left. Each calibration written is appended to a CSV log.
//
// The reads and the write go through a BusSession on the window's lent port, so the
// window never waits for them and nothing overlaps its own requests.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/wall_clock.h"
#include "ui/bus_session.h"
#include "ui/frm_main.h"
#include "ui/trend_log.h"

namespace tqm {

inline constexpr int kCalibrationDefaultSamples = 10;
inline constexpr int kCalibrationMinSamples = 2;
inline constexpr int kCalibrationMaxSamples = 100;
inline constexpr int32_t kCalibrationDefaultSpreadTenths = 5;  // 0.5 °C
inline constexpr int32_t kCalibrationMaxSpreadTenths = 100;

// N readings in tenths of a degree.
struct Readings {
  int count = 0;
  double mean = 0;     // tenths
  int32_t spread = 0;  // highest minus lowest, tenths
};
Readings Summarise(std::span<const int32_t> tenths);

struct OffsetProposal {
  int32_t old_offset = 0;              // tenths
  int32_t new_offset = 0;              // tenths: old + reference - mean, rounded
  std::optional<std::string> refusal;  // why it cannot be written
};

// The new offset for `readings` taken at `reference` (tenths) with `old_offset` in force;
// refused, with the reason, when the spread is over `spread_bound` or the offset leaves
// the parameter's range.
OffsetProposal ProposeOffset(int32_t reference, const Readings& readings, int32_t old_offset,
                             int32_t spread_bound, const ITranslator& texts);

// The log's first row, and one row per calibration written; rows end in CR LF.
std::string CalibrationCsvHeader();

enum class CalibrationStage : uint8_t {
  Idle,       // nothing measured yet
  Measuring,  // reading the temperature N times
  Measured,   // figures shown; Write allowed when the proposal holds
  Writing,    // writing the offset, then reading again
  Written,    // done: the error left is shown
};

struct CalibrationState {
  CalibrationStage stage = CalibrationStage::Idle;
  uint8_t station = 0;
  std::optional<uint32_t> id;
  int32_t reference = 0;  // tenths
  int samples = kCalibrationDefaultSamples;
  int32_t spread_bound = kCalibrationDefaultSpreadTenths;
  int read = 0;  // readings taken so far in the present stage
  Readings before;
  OffsetProposal proposal;
  Readings after;
  WallTime measured_at{};
};

class CalibrationRun {
 public:
  CalibrationRun(frmMain& window, BusSession& session, IWallClock& clock);
  ~CalibrationRun();
  CalibrationRun(const CalibrationRun&) = delete;
  CalibrationRun& operator=(const CalibrationRun&) = delete;

  // Reads the temperature of the station in "站地址" `samples` times at the reference typed
  // (°C, one decimal); the reason when it cannot start: a reference or bound that is no
  // number, a count outside 2..100, station 0 or no station, the port not open or busy.
  std::optional<std::string> Measure(std::string_view reference, int samples,
                                     std::string_view spread_bound);
  // Writes the proposed offset, verified by reading it back, then reads the temperature
  // again and logs the calibration. Only after a measurement whose proposal holds.
  std::optional<std::string> Write();
  void Cancel();
  bool Working() const { return working_; }

  // The log the calibrations are appended to (its header written by whoever opens it).
  void SetLog(std::unique_ptr<ILogFile> log) { log_ = std::move(log); }
  bool Logging() const { return log_ != nullptr; }

  const CalibrationState& State() const { return state_; }
  // The last thing to say: a refusal, a failure, the result.
  const std::string& Notice() const { return notice_; }
  // After every reading, stage and notice: the view redraws.
  Event<> Changed;

 private:
  std::optional<std::string> Begin(BusSession::Job job, CalibrationStage stage);
  // Appends the calibration to the log; what to add to the notice when that failed.
  std::string LogCalibration();
  void SetNotice(std::string text);
  std::string Translated(std::string_view text) const;

  frmMain& window_;
  BusSession& session_;
  IWallClock& clock_;
  bool working_ = false;
  CalibrationState state_;
  std::unique_ptr<ILogFile> log_;
  std::string notice_;
};

}  // namespace tqm
