#include "cli/auth_load.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace talvane::cli {
namespace {

TEST(Percentiles, NearestRank) {
  const struct {
    std::vector<double> ms;
    Latencies want;
  } cases[] = {
      {{}, {0, 0, 0, 0}},
      {{7}, {7, 7, 7, 7}},
      {{4, 1, 3, 2}, {2, 4, 4, 4}},
      // 1..100 in reverse: the ranks fall on the values themselves.
      {[] {
         std::vector<double> v(100);
         std::iota(v.rbegin(), v.rend(), 1.0);
         return v;
       }(),
       {50, 90, 99, 100}},
      // 1000 values with one outlier: only the maximum shows it.
      {[] {
         std::vector<double> v(1000, 1.0);
         v[500] = 900;
         return v;
       }(),
       {1, 1, 1, 900}},
  };
  for (const auto& c : cases) {
    const Latencies got = percentiles(c.ms);
    EXPECT_EQ(got.P50, c.want.P50) << c.ms.size();
    EXPECT_EQ(got.P90, c.want.P90) << c.ms.size();
    EXPECT_EQ(got.P99, c.want.P99) << c.ms.size();
    EXPECT_EQ(got.Max, c.want.Max) << c.ms.size();
  }
}

}  // namespace
}  // namespace talvane::cli
