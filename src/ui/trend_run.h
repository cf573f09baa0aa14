#pragma once
// A trend run: the live temperature (or the module temperature) of the station in
// `Slaveaddr`, read at an interval through the main window's own exchange, so each value
// shows in its control and each frame in the monitor as a click would. The run counts
// requests and outcomes, keeps statistics and the bounded chart points, and writes one CSV
// row per request.
//
// One request on the line at a time: a read goes out only when the last request, the
// user's or the run's, has been answered or its time is up; a user's click while the run's
// read is on the line waits for that answer and then goes first, and the next read waits
// for the user's answer. Everything runs on virtual time in tests: the run's own timer,
// the tick counter and the calendar clock are lent to it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/platform.h"
#include "platform/wall_clock.h"
#include "ui/command_buttons.h"
#include "ui/frm_main.h"
#include "ui/trend_log.h"
#include "ui/trend_series.h"
#include "ui/window_timing.h"

namespace tqm {

enum class TrendQuantity : uint8_t { LiveTemperature, ModuleTemperature };

struct TrendCounters {
  uint64_t requests = 0;
  uint64_t answers = 0;  // values and sensor errors: the module answered the read
  uint64_t no_answer = 0;
  uint64_t corrupt = 0;  // a bad CRC or bytes that are no answer
  uint64_t exceptions = 0;
  uint64_t sensor_errors = 0;
  uint32_t misses_in_row = 0;  // no answer or corrupt, since the last answer
};

// Misses in a row after which the run says plainly that the module is not heard.
inline constexpr uint32_t kTrendMissAlarm = 3;
inline constexpr int32_t kTrendDefaultIntervalMs = 1000;

class TrendRun {
 public:
  TrendRun(frmMain& window, ITimer& timer, ITickCounter& ticks, IWallClock& clock);
  ~TrendRun();
  TrendRun(const TrendRun&) = delete;
  TrendRun& operator=(const TrendRun&) = delete;

  // Starts (or resumes) reading; the reason when it cannot: the port is closed, the
  // interval is shorter than one exchange at the port's rate.
  std::optional<std::string> Start();
  void Pause();
  // Forgets the points, statistics and counters (the log file keeps its rows).
  void Clear();
  bool Running() const { return running_; }

  // The interval from the start of one read to the start of the next.
  void SetIntervalMs(int32_t ms) { interval_ms_ = ms; }
  int32_t IntervalMs() const { return interval_ms_; }
  // One exchange at the open port's rate (9600 while no port is open).
  int32_t MinimumIntervalMs() const;

  // Which temperature is read. Changing it forgets what the chart shows; refused (with the
  // reason) while reading or logging, so a log file holds one quantity.
  std::optional<std::string> SetQuantity(TrendQuantity quantity);
  TrendQuantity Quantity() const { return quantity_; }
  std::string_view ParameterId() const;

  // The CSV log: the header is written at once; the reason when it cannot be.
  std::optional<std::string> StartLog(std::unique_ptr<ILogFile> file);
  void StopLog();
  bool Logging() const { return log_ != nullptr; }
  std::string LogName() const { return log_ ? log_->Name() : std::string(); }

  const TrendSeries& Series() const { return series_; }
  const TrendStats& Stats() const { return stats_; }
  const TrendCounters& Counters() const { return counters_; }
  // The last thing the run had to say (a refusal, a log failure, its end); empty when all
  // is well.
  const std::string& Notice() const { return notice_; }
  // Set while the last kTrendMissAlarm reads or more went unanswered: says so plainly.
  const std::string& Alarm() const { return alarm_; }

  // After every reading, start, pause, clear and notice: the view redraws.
  Event<> Changed;

 private:
  void OnRequestSent(const ByteArray& frame, uint64_t seq);
  void OnReplyTaken(const ByteArray& bytes, uint64_t seq);
  void OnPortClosed();
  void Step();
  void SendRead();
  void Resolve(TrendSample sample);
  void WriteLog(const TrendSample& sample);
  void Arm(int64_t ms);
  int32_t OpenBaud() const;
  bool LineBusy() const;
  void SetNotice(std::string text);

  frmMain& window_;
  ITimer& timer_;
  ITickCounter& ticks_;
  IWallClock& clock_;
  bool running_ = false;
  int32_t interval_ms_ = kTrendDefaultIntervalMs;
  TrendQuantity quantity_ = TrendQuantity::LiveTemperature;

  // The request on the line (anyone's): its number and when it went out; 0 for none.
  uint64_t line_seq_ = 0;
  uint32_t line_since_ = 0;
  // The run's own read on the line; 0 for none.
  uint64_t own_seq_ = 0;
  bool sending_own_ = false;
  WallTime own_time_{};
  uint8_t own_station_ = 0;
  // When the last read of the run went out, for the interval.
  std::optional<uint32_t> last_read_tick_;

  TrendSeries series_;
  TrendStats stats_;
  TrendCounters counters_;
  std::unique_ptr<ILogFile> log_;
  std::string notice_;
  std::string alarm_;
  std::vector<ScopedConnection> connections_;
};

}  // namespace tqm
