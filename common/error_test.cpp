/*
 * Checks that an error stays recognisable after wrapping: each wrap puts a prefix before the text,
 * while lookups by kind or by detail type reach down through the causes. Every test builds its own
 * errors, so they can run in any order.
 */
#include "common/error.hpp"

#include <gtest/gtest.h>

namespace talvane {
namespace {

inline const ErrorKind kInvalidPacket{"invalid packet"};

TEST(Error, WrapKeepsTheChainAndBuildsTheText) {
  Error timeout("read udp 127.0.0.1:1812: i/o timeout", &kTimeout);
  // Takes a copy of `timeout` and is given no kind of its own, so the innermost error alone
  // carries kTimeout.
  Error retries = Error::wrap("all 3 retries exhausted: ", timeout);
  Error outer = Error::wrap("request timed out: ", retries);

  EXPECT_EQ(outer.text(),
            "request timed out: all 3 retries exhausted: read udp 127.0.0.1:1812: i/o timeout");
  EXPECT_TRUE(outer.is(kTimeout));
  EXPECT_FALSE(outer.is(kInvalidPacket));
  ASSERT_NE(outer.find(kTimeout), nullptr);
  EXPECT_EQ(outer.find(kTimeout)->text(), "read udp 127.0.0.1:1812: i/o timeout");
}

TEST(Error, KindsCompareByIdentityNotName) {
  // Same name as kTimeout but a separate object, so its address differs.
  static const ErrorKind lookalike{"timeout"};
  Error e("x", &lookalike);
  EXPECT_FALSE(e.is(kTimeout));
  EXPECT_TRUE(e.is(lookalike));
}

struct StatusDetail : ErrorDetail {
  int status = 0;
};
struct OtherDetail : ErrorDetail {};

TEST(Error, DetailsAreFoundAlongTheChainByType) {
  auto detail = std::make_shared<StatusDetail>();
  detail->status = 401;
  Error inner = Error("HTTP 401").withDetail(detail);
  Error outer = Error::wrap("call failed: ", inner);
  ASSERT_NE(outer.as<StatusDetail>(), nullptr);
  EXPECT_EQ(outer.as<StatusDetail>()->status, 401);
  EXPECT_EQ(outer.as<OtherDetail>(), nullptr);
  EXPECT_EQ(Error("plain").as<StatusDetail>(), nullptr);
}

}  // namespace
}  // namespace talvane
