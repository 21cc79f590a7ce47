/*
 * Runs postureLines over a table of server behaviours and compares the verdicts, the check names
 * and their order. It also looks for a telling phrase in the first finding that is not "ok". No
 * network is needed, as the facts are written by hand.
 */
#include "backend/radius/posture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvane {
namespace {

using ::testing::HasSubstr;

TEST(PostureLines, EachFindingWithItsVerdict) {
  using enum ProbeAnswer;
  struct Case {
    const char* name;
    PostureFacts facts;
    std::vector<std::string> verdicts;
    std::string also;  // in the first line that is not "ok"
  };
  // The facts are filled by position: without, with, answerSigned, signatureFirst, statusServer.
  // Swapping two PostureFacts members of the same type would still compile but change what the
  // cases mean.
  const Case cases[] = {
      {"hardened: requires, signs first, answers Status-Server",
       {Silent, Verified, true, true, Verified},
       {"ok", "ok", "ok", "ok"},
       ""},
      {"answers without, never signs",
       {Verified, Verified, false, false, Verified},
       {"exposed", "warning", "unknown", "ok"},
       "require_message_authenticator = yes"},
      {"requires, signs but not first",
       {Silent, Verified, true, false, Verified},
       {"ok", "ok", "warning", "ok"},
       "draft-ietf-radext-deprecating-radius"},
      {"no Status-Server",
       {Silent, Verified, true, true, Silent},
       {"ok", "ok", "ok", "warning"},
       "status_server = yes"},
      // A server that answers, even with another secret, took the request.
      {"another secret",
       {Refused, Refused, false, false, Refused},
       {"exposed", "unknown", "unknown", "unknown"},
       "BlastRADIUS"},
      {"nothing answers",
       {Silent, Silent, false, false, Silent},
       {"unknown", "unknown", "unknown", "warning"},
       "check that this machine is its client"},
      {"nothing could be sent",
       {Failed, Failed, false, false, Failed},
       {"unknown", "unknown", "unknown", "unknown"},
       "run the check again"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message; the EXPECT checks let the remaining cases run after one
    // fails.
    SCOPED_TRACE(c.name);
    const auto lines = postureLines(c.facts);
    std::vector<std::string> verdicts, checks;
    for (const auto& line : lines) {
      verdicts.push_back(line.Verdict);
      checks.push_back(line.Check);
      EXPECT_FALSE(line.Text.empty()) << line.Check;
    }
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(checks, (std::vector<std::string>{"Access-Request without Message-Authenticator",
                                                "Message-Authenticator in answers",
                                                "Message-Authenticator first", "Status-Server"}));
    // In "requires, signs but not first" this finds the third line. The hardened case has no such
    // line, so the iterator is compared with end() before use.
    const auto notOk =
        std::ranges::find_if(lines, [](const auto& line) { return line.Verdict != "ok"; });
    if (notOk != lines.end()) EXPECT_THAT(notOk->Text, HasSubstr(c.also));
  }
}

}  // namespace
}  // namespace talvane
