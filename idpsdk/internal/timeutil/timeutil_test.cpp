/*
 * Compares the timestamp text with fixed instants, with the seven weekday names and, for the
 * current time, with a pattern alone. The fixed instants are built from calendar fields down to
 * the microsecond, so the cut to milliseconds shows in the text.
 */
#include "idpsdk/internal/timeutil/timeutil.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

namespace talvane::vqaccess::timeutil {
namespace {

using namespace std::chrono;

sys_time<microseconds> at(int y, unsigned m, unsigned d, int hh, int mm, int ss, long us) {
  return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss) +
         microseconds(us);
}

TEST(Timestamp, FormatsUtcWithTruncatedMilliseconds) {
  struct Case {
    sys_time<microseconds> instant;
    const char* text;
  };
  // 123987 µs must print .123, where rounding would give .124. The 1969 instant lies 500 µs before
  // the epoch, so its count is negative: cutting toward zero would print 1970, and only rounding
  // down gives 23:59:59.999.
  const Case cases[] = {
      {at(2024, 3, 5, 14, 7, 9, 123987), "Tue, 05 Mar 2024 14:07:09.123 GMT"},
      {at(2024, 12, 31, 23, 59, 59, 999999), "Tue, 31 Dec 2024 23:59:59.999 GMT"},
      {at(2000, 2, 29, 0, 0, 0, 0), "Tue, 29 Feb 2000 00:00:00.000 GMT"},
      {at(1970, 1, 1, 0, 0, 0, 1), "Thu, 01 Jan 1970 00:00:00.000 GMT"},
      {at(1969, 12, 31, 23, 59, 59, 999500), "Wed, 31 Dec 1969 23:59:59.999 GMT"},
  };
  for (const auto& c : cases) {
    const std::string text = TimestampFrom(time_point_cast<system_clock::duration>(c.instant));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), 33u);
  }
}

TEST(Timestamp, EveryWeekdayHasItsName) {
  const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // Runs from 3 to 9 March, so the day's leading zero is checked too.
  for (unsigned i = 0; i < 7; ++i) {
    // 3 March 2024 was a Sunday.
    const auto instant = sys_days(2024y / March / (3 + i)) + hours(12);
    EXPECT_EQ(TimestampFrom(instant),
              fmt::format("{}, {:02} Mar 2024 12:00:00.000 GMT", names[i], 3 + i));
  }
}

TEST(Timestamp, NowHasTheSameShape) {
  const std::string now = Timestamp();
  EXPECT_TRUE(std::regex_match(
      now,
      std::regex("[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} GMT")))
      << now;
}

}  // namespace
}  // namespace talvane::vqaccess::timeutil
