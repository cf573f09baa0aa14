// The trend's parts without a toolkit: local times as text, the bounded chart points, the
// classification and CSV row of a reading.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "protocol/parameters.h"
#include "ui/time_text.h"
#include "ui/trend_log.h"
#include "ui/trend_series.h"
#include "window_rig.h"

namespace tqm {
namespace {

using fakes::Hex;

// One conversion case: UTC milliseconds since the epoch and a zone offset in minutes, with the
// texts expected for the resulting local time.
struct TimeRow {
  const char* what;
  int64_t utc_ms;
  int32_t offset_minutes;
  const char* iso;
  const char* time_of_day;
};

// The offset is added before the date is split, so a positive offset can move into the next day
// and a negative one back into the previous day. The -1 ms row needs flooring rather than
// truncation toward zero to end one millisecond before midnight.
TEST(TimeText, LocalTimeWithOffsetInIso8601AndAsTimeOfDay) {
  const TimeRow rows[] = {
      {"the epoch in UTC", 0, 0, "1970-01-01T00:00:00.000+00:00", "00:00:00.000"},
      {"CET moves the date", 1'798'761'599'999, 60, "2027-01-01T00:59:59.999+01:00",
       "00:59:59.999"},
      {"a negative half-hour zone goes back a day", 1'798'761'600'000, -(3 * 60 + 30),
       "2026-12-31T20:30:00.000-03:30", "20:30:00.000"},
      {"a leap day", 1'709'164'800'123, 0, "2024-02-29T00:00:00.123+00:00", "00:00:00.123"},
      {"before 1970", -1, 0, "1969-12-31T23:59:59.999+00:00", "23:59:59.999"},
  };
  for (const TimeRow& row : rows) {
    SCOPED_TRACE(row.what);
    const WallTime t{row.utc_ms, row.offset_minutes};
    EXPECT_EQ(FormatIso8601(t), row.iso);
    EXPECT_EQ(FormatTimeOfDay(t), row.time_of_day);
  }
}

TEST(TrendSeriesTest, StaysWithinItsBoundAndKeepsTheNewestAtFullResolution) {
  // A bound of 100 points on the chart data.
  TrendSeries series(100);
  uint64_t generation = series.Generation();
  int thinnings = 0;
  for (int i = 0; i < 100'000; ++i) {
    series.Add(i * 1000, 20.0 + (i % 10));
    ASSERT_LE(series.Points().size(), 100u);
    // A change of Generation() marks a thinning of the stored points.
    if (series.Generation() != generation) {
      ++thinnings;
      generation = series.Generation();
    }
  }
  // With about one thinning per 25 readings, 100,000 readings give some 4,000, well above 1,000.
  EXPECT_GT(thinnings, 1000) << "thinned about every quarter of the bound";
  const auto& points = series.Points();
  // Time runs forward through every point, and the newest ten are the last ten readings.
  for (std::size_t i = 1; i < points.size(); ++i)
    EXPECT_LT(points[i - 1].time_ms, points[i].time_ms);
  for (int k = 0; k < 10; ++k) {
    const TrendPoint& p = points[points.size() - 1 - k];
    // The k-th newest point keeps its own time and its reading, 20 plus the index modulo 10, with
    // nothing averaged in.
    EXPECT_EQ(p.time_ms, (99'999 - k) * 1000);
    EXPECT_DOUBLE_EQ(p.value, 20.0 + ((99'999 - k) % 10));
  }
  // Thinning keeps the time of the first point of each pair, so the very first reading stays at
  // time 0.
  EXPECT_EQ(points.front().time_ms, 0) << "the run's start stays on the chart";
  EXPECT_EQ(series.LastTime(), 99'999'000);
}

TEST(TrendSeriesTest, GapsBreakTheLineOnceAndSurviveThinningOnlyWhereNothingWasRead) {
  TrendSeries series(8);
  series.Add(0, 1.0);
  series.Add(1, std::nullopt);
  // Consecutive missing readings add only one gap point, so two readings make two points.
  series.Add(2, std::nullopt);  // one break, however long the outage
  EXPECT_EQ(series.Points().size(), 2u);
  EXPECT_TRUE(series.Points()[1].gap);
  // A missing reading still moves LastTime forward.
  EXPECT_EQ(series.LastTime(), 2) << "the axis reaches the last request all the same";

  // Thinning: a value beside a gap keeps the value; two gaps stay a gap; values average.
  TrendSeries thin(8);
  thin.Add(0, 1.0);
  thin.Add(1, std::nullopt);
  thin.Add(2, 4.0);
  thin.Add(3, 6.0);
  for (int t = 4; t < 8; ++t) thin.Add(t, 10.0);
  thin.Add(8, 10.0);  // the ninth: the older half (four points) becomes two
  // The ninth add thins times 0 to 3 into two points: (1.0, gap) keeps 1.0 at time 0, (4, 6)
  // averages to 5 at time 2, and the five later points follow, giving 7.
  ASSERT_EQ(thin.Points().size(), 7u);
  EXPECT_FALSE(thin.Points()[0].gap);
  EXPECT_DOUBLE_EQ(thin.Points()[0].value, 1.0);
  EXPECT_EQ(thin.Points()[0].time_ms, 0);
  EXPECT_DOUBLE_EQ(thin.Points()[1].value, 5.0);
  EXPECT_EQ(thin.Points()[1].time_ms, 2);

  TrendSeries outage(8);
  outage.Add(0, 1.0);
  outage.Add(1, 1.0);
  outage.Add(2, std::nullopt);
  outage.Add(3, 2.0);
  outage.Add(4, std::nullopt);
  outage.Add(5, 3.0);
  outage.Add(6, std::nullopt);
  outage.Add(7, 4.0);
  outage.Add(8, 5.0);
  // Here the older four are (1, 1) and (gap, 2); the gap beside a value gives way to it, and the
  // five later points keep their gaps, so again 7 remain.
  EXPECT_EQ(outage.Points().size(), 7u);
}

TEST(TrendStatsTest, LastMinMaxMeanOverTheValuesRead) {
  TrendStats stats;
  // With no values the mean is 0, not a division by zero.
  EXPECT_EQ(stats.Mean(), 0.0);
  for (double v : {23.5, -20.0, 24.5, 22.0}) stats.Add(v);
  EXPECT_EQ(stats.count, 4u);
  EXPECT_DOUBLE_EQ(stats.last, 22.0);
  EXPECT_DOUBLE_EQ(stats.min, -20.0);
  EXPECT_DOUBLE_EQ(stats.max, 24.5);
  // (23.5 - 20 + 24.5 + 22) / 4 = 50 / 4 = 12.5.
  EXPECT_DOUBLE_EQ(stats.Mean(), 12.5);
}

struct ReplyRow {
  const char* what;
  const char* reply;  // hex, "" for none
  uint8_t station;
  TrendStatus status;
  // Set only when the status is Ok.
  std::optional<int32_t> tenths;
  const char* status_text;
};

// A CRC failure, a frame too short to check and a reply from the wrong station are all Corrupt. A
// request to station 0 accepts a reply from any station. The exception's status text carries its
// code as two digits.
TEST(TrendLogTest, EachReplyIsClassifiedByWhatItSaysToTheRead) {
  const Parameter& temperature = *FindParameter("temperature");
  const ReplyRow rows[] = {
      {"a value", "01 03 02 00 EB F8 0B", 1, TrendStatus::Ok, 235, "ok"},
      {"below zero", "01 03 02 FF 38 F8 66", 1, TrendStatus::Ok, -200, "ok"},
      {"the sensor's error value",
       "01 03 02 F8 00 FB 84",
       1,
       TrendStatus::SensorError,
       {},
       "sensor-error"},
      {"a flipped CRC byte", "01 03 02 00 EB F8 0C", 1, TrendStatus::Corrupt, {}, "corrupt"},
      {"garbage", "55 AA", 1, TrendStatus::Corrupt, {}, "corrupt"},
      {"another station", "02 03 02 00 EB BC 0B", 1, TrendStatus::Corrupt, {}, "corrupt"},
      {"an exception", "01 83 02 C0 F1", 1, TrendStatus::Exception, {}, "exception 02"},
      {"a broadcast read answered by station 1", "01 03 02 00 EB F8 0B", 0, TrendStatus::Ok, 235,
       "ok"},
  };
  for (const ReplyRow& row : rows) {
    SCOPED_TRACE(row.what);
    const ByteArray reply = Hex(row.reply);
    const TrendSample sample = ClassifyReply(reply, row.station, temperature);
    EXPECT_EQ(sample.status, row.status);
    EXPECT_EQ(sample.tenths, row.tenths);
    EXPECT_EQ(StatusText(sample.status, sample.exception_code), row.status_text);
    // The sample keeps the reply bytes as received, whatever its status.
    EXPECT_EQ(sample.reply, reply);
  }
}

TEST(TrendLogTest, CsvRowsCarryTimeStationValueStatusAndReply) {
  // The header's value column is the parameter name followed by "_C".
  EXPECT_EQ(CsvHeader("temperature"), "time,station,temperature_C,status,reply\r\n");
  TrendSample ok;
  ok.time = {1'798'761'600'250, 60};
  ok.station = 1;
  ok.status = TrendStatus::Ok;
  ok.tenths = -5;
  ok.reply = Hex("01 03 02 FF FB B8 37");
  // Columns are the local time with its offset, the station, the tenths with a point as separator,
  // the status text and the reply in hex.
  EXPECT_EQ(CsvRow(ok), "2027-01-01T01:00:00.250+01:00,1,-0.5,ok,01 03 02 FF FB B8 37\r\n");

  TrendSample none;
  none.time = {1'798'761'600'000, 0};
  none.station = 247;
  none.status = TrendStatus::NoAnswer;
  // With no answer, the value and reply columns are left empty, but the time and station are still
  // written.
  EXPECT_EQ(CsvRow(none), "2027-01-01T00:00:00.000+00:00,247,,no-answer,\r\n");
}

}  // namespace
}  // namespace tqm
