#pragma once
// The points of the trend chart, bounded for runs of days: at most `capacity` points are
// kept. When the bound is reached the older half is thinned, each pair of neighbours made
// one point (their mean, at the first one's time), so recent readings keep their full
// resolution and older ones get coarser; a pair is a gap only when both are gaps, so an
// outage stays visible while a single miss in old history does not eat its neighbours.
// Thinning costs O(capacity) once every capacity/4 additions: adding a point stays O(1)
// on average however long the run. The statistics are kept apart and cover every reading.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tqm {

inline constexpr std::size_t kTrendMaxPoints = 4000;

struct TrendPoint {
  int64_t time_ms;  // calendar time, ms since 1970 (UTC)
  double value;     // °C; meaningless for a gap
  bool gap;         // no value here: an error value or a request without a good answer
};

// Last, minimum, maximum and mean of the values read; gaps do not count.
struct TrendStats {
  uint64_t count = 0;
  double last = 0;
  double min = 0;
  double max = 0;
  double sum = 0;
  void Add(double value);
  double Mean() const { return count ? sum / static_cast<double>(count) : 0.0; }
};

class TrendSeries {
 public:
  explicit TrendSeries(std::size_t capacity = kTrendMaxPoints);

  // A value, or a gap (nullopt). Repeated gaps are kept as one: a line break is a line break.
  void Add(int64_t time_ms, std::optional<double> value);
  void Clear();

  const std::vector<TrendPoint>& Points() const { return points_; }
  std::size_t Capacity() const { return capacity_; }
  // Changes when points already handed out are changed (thinning, clearing): a view that
  // has drawn up to some point redraws everything then, else appends what is new.
  uint64_t Generation() const { return generation_; }
  // The time of the newest addition, gap or value (the right end of the time axis).
  std::optional<int64_t> LastTime() const { return last_time_; }
  std::optional<int64_t> FirstTime() const;

 private:
  void Thin();

  std::size_t capacity_;
  std::vector<TrendPoint> points_;
  uint64_t generation_ = 0;
  std::optional<int64_t> last_time_;
};

}  // namespace tqm
