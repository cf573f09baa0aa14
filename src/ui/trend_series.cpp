/*
 * Keeps the trend chart's bounded list of points and the running statistics over every value. Add
 * records each addition's time, stores a value or a single gap, and calls Thin when the list is
 * full. Thin merges the older half in place and bumps the generation.
 */
#include "ui/trend_series.h"

#include <algorithm>

namespace tqm {

void TrendStats::Add(double value) {
  if (count == 0) {
    min = max = value;
  } else {
    min = std::min(min, value);
    max = std::max(max, value);
  }
  last = value;
  sum += value;
  ++count;
}

// A capacity below 8 is raised to 8. With a full list of 8, Thin still merges 4 points into 2;
// with 2, it would merge none and the list would grow past its bound.
TrendSeries::TrendSeries(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 8)) {
  points_.reserve(capacity_);
}

void TrendSeries::Add(int64_t time_ms, std::optional<double> value) {
  last_time_ = time_ms;
  // A gap right after a gap is not stored, but last_time_ has already moved, so the axis still
  // reaches this request.
  if (!value && !points_.empty() && points_.back().gap) return;
  if (points_.size() >= capacity_) Thin();
  points_.push_back({time_ms, value.value_or(0.0), !value});
}

void TrendSeries::Clear() {
  points_.clear();
  last_time_.reset();
  ++generation_;
}

std::optional<int64_t> TrendSeries::FirstTime() const {
  if (points_.empty()) return last_time_;
  return points_.front().time_ms;
}

void TrendSeries::Thin() {
  // This is the even count of older points, so every pair is complete. Division binds before &:
  // 4000 gives 2000, and 10 gives 5 & ~1 = 4.
  const std::size_t older = points_.size() / 2 & ~std::size_t{1};
  std::size_t out = 0;
  for (std::size_t i = 0; i < older; i += 2) {
    const TrendPoint& a = points_[i];
    const TrendPoint& b = points_[i + 1];
    TrendPoint merged = a;
    if (a.gap && b.gap) {
      merged.gap = true;
    } else if (a.gap || b.gap) {
      // When one of a pair is a gap, the other's value is kept at the pair's first time.
      merged = a.gap ? b : a;
      merged.time_ms = a.time_ms;
    } else {
      merged.value = (a.value + b.value) / 2;
    }
    // Two gaps in a row after merging say nothing more than one.
    if (merged.gap && out > 0 && points_[out - 1].gap) continue;
    points_[out++] = merged;
  }
  // The newer half slides down behind the merged points. From 4000 points this keeps at most 1000
  // merged plus 2000 recent.
  const auto kept = std::move(points_.begin() + static_cast<std::ptrdiff_t>(older), points_.end(),
                              points_.begin() + static_cast<std::ptrdiff_t>(out));
  points_.erase(kept, points_.end());
  ++generation_;
}

}  // namespace tqm
