/*
 * Formats an instant as a UTC date by calendar arithmetic on the time point alone, so the
 * process's time zone plays no part.
 */
#include "idpsdk/internal/timeutil/timeutil.hpp"

#include <fmt/format.h>

namespace talvane::vqaccess::timeutil {

std::string Timestamp() { return TimestampFrom(std::chrono::system_clock::now()); }

std::string TimestampFrom(std::chrono::system_clock::time_point instant) {
  // English names regardless of the process's locale.
  static constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  using namespace std::chrono;
  // Floor rounds towards the past even before 1970: -500 µs becomes -1 ms, which falls on 31 Dec
  // 1969 at 23:59:59.999. Rounding towards zero would give 1 Jan 1970 instead.
  const auto millis = floor<milliseconds>(instant);
  const auto day = floor<days>(millis);
  const year_month_day date(day);
  const hh_mm_ss time(millis - day);
  // c_encoding() counts from Sunday as 0, while months count from 1.
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02}.{:03} GMT",
                     kWeekdays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                     kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), time.hours().count(), time.minutes().count(),
                     time.seconds().count(), time.subseconds().count());
}

}  // namespace talvane::vqaccess::timeutil
