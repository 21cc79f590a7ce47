// Exchange details, diagnosis and the Status-Server probe against a scripted
// loopback peer, and the decoding of datagrams for display.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "backend/radius/dictionary_setting.hpp"
#include "backend/radius/exchange_details.hpp"
#include "backend/radius/radius_operations.hpp"
#include "backend/radius/testing/forms.hpp"
#include "common/testing/log_capture.hpp"
#include "common/testing/wine.hpp"
#include "idpsdk/client/hmac.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/testing/fake_udp_server.hpp"

namespace talvane {
namespace {

using radius::Octets;
using radius::testkit::FakeUdpServer;
using radius::testkit::signedAnswer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Checks the decoding of datagrams, the wording for malformed answers and the diagnosis on
// hand-built octets, then the same details as RadiusOperations reports them after talking to a
// scripted UDP server on the loopback. The small builders below nest: element() and
// vendorElement() make attributes, concat() joins them, and header() puts a packet header in
// front. In the socket tests a script decides the answer to each datagram, a form is sent through
// `operations`, and the record is read back afterwards. The shared fixture also searches the
// captured log for the secret and the password after each test.
constexpr const char* kSecret = "exchange-shared-s3cret";
// 17 characters, one more than a 16-octet block, so a User-Password made from it is 32 octets
// long.
constexpr const char* kPassword = "exchange-pa55word";

// Builds a packet with identifier 7 and an authenticator of 0xaa octets. That authenticator is no
// signature, so the result suits decoding and framing checks but would not verify as an answer.
Octets header(std::uint8_t code, Octets attributes) {
  Octets data{code, 7, 0, 0};
  data.resize(radius::kHeaderLength, 0xaa);
  data.insert(data.end(), attributes.begin(), attributes.end());
  // The Length field is written last, once the total is known, high octet first: 300 octets become
  // 1 and 44. A header without attributes gets 0 and 20.
  data[2] = static_cast<std::uint8_t>(data.size() >> 8);
  data[3] = static_cast<std::uint8_t>(data.size());
  return data;
}

// Joins the parts in the order given; that order is the wire order the decoding tests expect back.
Octets concat(std::initializer_list<Octets> parts) {
  Octets out;
  for (const Octets& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The length octet counts the type and itself too, so "alice" gives 7. It is a single octet, so a
// value may hold at most 253 octets before the length wraps.
Octets element(std::uint8_t type, Octets value) {
  Octets out{type, static_cast<std::uint8_t>(value.size() + 2)};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// The value starts with the vendor number as four octets, highest first: 14122 becomes 00 00 37
// 2a. The sub-attributes follow unchecked, which lets a test pass in broken ones.
Octets vendorElement(std::uint32_t vendor, Octets subAttributes) {
  Octets value{static_cast<std::uint8_t>(vendor >> 24), static_cast<std::uint8_t>(vendor >> 16),
               static_cast<std::uint8_t>(vendor >> 8), static_cast<std::uint8_t>(vendor)};
  value.insert(value.end(), subAttributes.begin(), subAttributes.end());
  return element(radius::kVendorSpecificType, value);
}

Octets text(std::string_view s) { return Octets(s.begin(), s.end()); }

// Element by element, the datagram lines up with the table of expected rows. A Vendor-Specific
// element whose sub-attributes fit gives one row for each of them, so 18 elements become 21 rows.
TEST(ExchangeDetails, AttributesAreDecodedAsTheDictionaryTypesThem) {
  const Octets datagram = header(
      radius::kAccessAccept,
      concat(
          {element(1, text("alice")), element(2, Octets(32, 0x5a)), element(3, Octets(17, 0x11)),
           element(80, Octets(16, 0xab)), element(8, {10, 1, 2, 3}), element(6, {0, 0, 0, 1}),
           element(27, {0, 0, 0x0e, 0x10}), element(25, text("gold")),
           vendorElement(14122,
                         concat({element(8, {0, 0x0f, 0x42, 0x40}), element(2, text("Lobby"))})),
           vendorElement(9999, element(1, {0xab})), element(230, {1, 2}),
           element(18, {'a', 0x01, 'b'}), element(27, {1, 2, 3}),
           element(18, text("line 1\r\nline\t2")), element(18, {'a', 0xc3}),
           vendorElement(14122, {8, 9, 1}), element(4, {1, 2}),
           vendorElement(311, concat({element(11, Octets(16, 0x5b)), element(25, Octets(50, 0x21)),
                                      element(1, Octets(50, 0x22))}))}));
  const RadiusExchangePacket packet = describeDatagram(datagram, radius::DefaultDictionary());
  EXPECT_EQ(packet.Code, "Access-Accept");
  EXPECT_EQ(packet.CodeNumber, 2);
  EXPECT_EQ(packet.Identifier, 7);
  EXPECT_EQ(packet.Length, static_cast<std::int64_t>(datagram.size()));

  // For a sub-attribute, type and length are its own and vendorId comes from the container; for a
  // plain attribute the vendor is empty and vendorId is 0.
  struct Expected {
    const char *name, *vendor;
    std::int64_t vendorId, type;
    const char* value;
    std::int64_t length;
  };
  // Integers are read highest octet first: 0x0e10 is 3600 and 0x000f4240 is 1000000. Lengths
  // include the 2-octet header, so the broken container is 2 + 4 + 3 = 9 octets. Where neither the
  // name nor the vendor is known, both stay empty and the numbers identify the attribute.
  const Expected expected[] = {
      {"User-Name", "", 0, 1, "alice", 7},
      {"User-Password", "", 0, 2, "hidden, 32 octets", 34},
      {"CHAP-Password", "", 0, 3, "hidden, 17 octets", 19},
      {"Message-Authenticator", "", 0, 80, "0xabababababababababababababababab", 18},
      {"Framed-IP-Address", "", 0, 8, "10.1.2.3", 6},
      {"Service-Type", "", 0, 6, "Login-User", 6},
      {"Session-Timeout", "", 0, 27, "3600", 6},
      {"Class", "", 0, 25, "0x676f6c64", 6},
      {"WISPr-Bandwidth-Max-Down", "WISPr", 14122, 8, "1000000", 6},
      {"WISPr-Location-Name", "WISPr", 14122, 2, "Lobby", 7},
      {"", "", 9999, 1, "0xab", 3},
      {"", "", 0, 230, "0x0102", 4},
      // A control character makes a text unreadable, a short integer unusable.
      {"Reply-Message", "", 0, 18, "0x610162", 5},
      {"Session-Timeout", "", 0, 27, "0x010203", 5},
      // Line breaks and tabs are text; a cut-off UTF-8 sequence is not.
      {"Reply-Message", "", 0, 18, "line 1\r\nline\t2", 16},
      {"Reply-Message", "", 0, 18, "0x61c3", 4},
      // Sub-attributes that do not tile the value: the container as it is.
      {"Vendor-Specific", "", 0, 26, "0x0000372a080901", 9},
      {"NAS-IP-Address", "", 0, 4, "0x0102", 4},
      // MS-CHAP responses are digests of the password hash: hidden; the
      // challenge is not.
      {"", "", 311, 11, "0x5b5b5b5b5b5b5b5b5b5b5b5b5b5b5b5b", 18},
      {"", "", 311, 25, "hidden, 50 octets", 52},
      {"", "", 311, 1, "hidden, 50 octets", 52},
  };
  // Stops the test on a different count, since the loop indexes both lists and every later row
  // would be shifted anyway.
  ASSERT_EQ(packet.Attributes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const RadiusExchangeAttribute& got = packet.Attributes[i];
    const Expected& want = expected[i];
    // Several rows have an empty name, so the index is needed to tell them apart in a failure.
    SCOPED_TRACE(want.name + std::string(" #") + std::to_string(i));
    EXPECT_EQ(got.Name, want.name);
    EXPECT_EQ(got.Vendor, want.vendor);
    EXPECT_EQ(got.VendorId, want.vendorId);
    EXPECT_EQ(got.Type, want.type);
    EXPECT_EQ(got.Value, want.value);
    EXPECT_EQ(got.Length, want.length);
  }
}

// A dictionary file's framing in the details: children by their own names,
// tags after the name, hidden values by their length whichever way they went.
TEST(ExchangeDetails, AFilesFramingShowsChildrenTagsAndHiddenValues) {
  // The flags drive the display: has_tag takes the first octet as a tag, encrypt marks a value to
  // hide, and format=1,1,c puts a continuation octet after the vendor's type and length.
  // WiMAX-Capability is a tlv, so its content is decoded as children such as 1.1.
  auto file = radius::ParseFreeRadiusDictionary(R"(
ATTRIBUTE	User-Password	2	string	encrypt=1
ATTRIBUTE	Tunnel-Type	64	integer	has_tag
VALUE	Tunnel-Type	VLAN	13
ATTRIBUTE	Tunnel-Password	69	string	has_tag,encrypt=2
ATTRIBUTE	Lab-Secret	233	string	encrypt=3
ATTRIBUTE	Message-Authenticator	80	octets
VENDOR	WiMAX	24757	format=1,1,c
BEGIN-VENDOR	WiMAX
ATTRIBUTE	WiMAX-Capability	1	tlv
ATTRIBUTE	WiMAX-Release	1.1	string
END-VENDOR	WiMAX
)",
                                                "dictionary.lab");
  ASSERT_TRUE(file) << file.error().text();
  // The file's entries lie over the built-in dictionary. Framed-MTU, type 12, is not in the file
  // and still gets its name from the layer below.
  const auto dictionary =
      std::make_shared<const LayeredDictionary>(*file, radius::DefaultDictionary());
  // 19 octets are a tag, a 2-octet salt and 16 octets of encrypted text. Only the first octet, the
  // tag 2, shows up in the output, as the suffix of the name.
  Octets tunnelPassword(19, 0x77);
  tunnelPassword[0] = 2;
  // Tunnel-Type holds tag 1 and the 3-octet number 13, which the file names VLAN. The WiMAX
  // element is type 1, length 8, continuation 0, then a child of type 1 and length 5 with the text
  // "5.0": 3 + 5 = 8.
  const Octets datagram = header(
      radius::kAccessAccept,
      concat({element(64, {1, 0, 0, 13}), element(69, tunnelPassword),
              element(233, Octets(16, 0x33)), element(2, Octets(16, 0x22)),
              element(80, Octets(16, 0xab)), vendorElement(24757, {1, 8, 0, 1, 5, '5', '.', '0'}),
              element(12, {0, 0, 5, 220})}));
  const RadiusExchangePacket packet = describeDatagram(datagram, dictionary);
  struct Expected {
    const char *name, *vendor;
    std::int64_t type;
    const char* value;
    std::int64_t length;
  };
  // The WiMAX row carries the child's type and length, not those of the tlv around it. The hidden
  // length of Tunnel-Password counts the whole value with its tag: 19 octets, and 21 with the
  // attribute's header.
  const Expected expected[] = {
      {"Tunnel-Type:1", "", 64, "VLAN", 6},
      {"Tunnel-Password:2", "", 69, "hidden, 19 octets", 21},
      {"Lab-Secret", "", 233, "hidden, 16 octets", 18},
      {"User-Password", "", 2, "hidden, 16 octets", 18},
      {"Message-Authenticator", "", 80, "0xabababababababababababababababab", 18},
      {"WiMAX-Release", "WiMAX", 1, "5.0", 5},
      {"Framed-MTU", "", 12, "1500", 6},
  };
  ASSERT_EQ(packet.Attributes.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const RadiusExchangeAttribute& got = packet.Attributes[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(got.Name, expected[i].name);
    EXPECT_EQ(got.Vendor, expected[i].vendor);
    EXPECT_EQ(got.Type, expected[i].type);
    EXPECT_EQ(got.Value, expected[i].value);
    EXPECT_EQ(got.Length, expected[i].length);
  }
}

TEST(ExchangeDetails, DecodingStopsAtAnElementThatDoesNotFit) {
  // The second element declares 40 octets where only its own two are left, so decoding must end
  // there and keep what came before it.
  const Octets datagram =
      header(radius::kAccessReject, concat({element(1, text("bob")), {18, 40}}));
  const RadiusExchangePacket packet = describeDatagram(datagram, radius::DefaultDictionary());
  ASSERT_EQ(packet.Attributes.size(), 1u);
  EXPECT_EQ(packet.Attributes[0].Value, "bob");
  // An empty datagram has no code or header to read and must still give an empty packet instead of
  // reading past the end.
  EXPECT_TRUE(describeDatagram({}, radius::DefaultDictionary()).Attributes.empty());
  // A single octet is enough to name the code, and the name does not depend on a dictionary, which
  // is null here.
  EXPECT_EQ(describeDatagram(Octets{12}, nullptr).Code, "Status-Server");
}

TEST(ExchangeDetails, MalformedAnswersInWords) {
  // header() has set the Length to 20, which sits wholly in its low octet; overwriting octet 3
  // alone therefore makes the field say 40 here and 4 in the next packet.
  Octets longer = header(radius::kAccessAccept, {});
  longer[3] = 40;
  Octets shortLength = header(radius::kAccessAccept, {});
  shortLength[3] = 4;
  // The extra octet goes in after the Length was written, so the field still says 20 while the
  // datagram holds 21.
  Octets trailing = header(radius::kAccessAccept, {});
  trailing.push_back(0);
  // Positions count from the start of the packet, header included, so the first attribute is at
  // octet 20. In the cut-off case User-Name with "x" takes octets 20 to 22, which puts the lone
  // type octet at 23. The last row is well formed and must give no words.
  const std::pair<Octets, std::string> cases[] = {
      {Octets{2, 1, 0}, "it is 3 octets long, shorter than the 20-octet RADIUS header"},
      {shortLength, "its Length field says 4 octets, less than the 20-octet header"},
      {longer, "its Length field says 40 octets, beyond the 20 octets of the datagram"},
      {trailing, "the datagram holds 21 octets, more than the 20 its Length field declares"},
      {header(2, {18, 1}),
       "the attribute of type 18 at octet 20 declares a length of 1, less than its own 2-octet "
       "header"},
      {header(2, {18, 9, 'a'}),
       "the attribute of type 18 at octet 20 declares 9 octets and runs past the end of the "
       "packet"},
      {header(2, concat({element(1, text("x")), {18}})),
       "the attribute at octet 23 is cut off after its type"},
      {header(2, element(26, {0, 0})),
       "the Vendor-Specific attribute at octet 20 is too short to hold a vendor number"},
      {header(2, vendorElement(14122, {8, 9, 1})),
       "a sub-attribute of the Vendor-Specific attribute at octet 20 runs past that attribute's "
       "end"},
      {header(2, concat({element(1, text("fine")), vendorElement(14122, element(1, text("x")))})),
       ""},
  };
  for (const auto& [answer, words] : cases) {
    EXPECT_EQ(malformation(answer), words);
  }
}

TEST(ExchangeDiagnosis, FromWhatTheRecordShows) {
  // One error serves as both the detail of the failed attempt and the error of the outcome, as
  // both describe the same send.
  const Error sendFailure("write udp 127.0.0.1:1->192.0.2.1:1812: send: network is unreachable");
  struct Case {
    const char* name;
    std::uint8_t requestCode;
    std::optional<std::uint8_t> answerCode;  // a verified answer
    // Without a value the record has no attempts at all, so there is nothing to base a diagnosis
    // on even though an error is set.
    std::optional<radius::AttemptOutcome> attempt;
    std::string diagnosis;
  };
  // What counts as a usable answer depends on the request: Status-Server may be answered by
  // Accounting-Response, as on an accounting port, but not by Access-Reject. An answer of the
  // wrong kind is diagnosed although it is verified.
  const Case cases[] = {
      {"a send that fails", radius::kAccessRequest, std::nullopt, radius::AttemptOutcome::Failed,
       "The request could not be sent to 192.0.2.1:1812: write udp 127.0.0.1:1->192.0.2.1:1812: "
       "send: network is unreachable; check the address and this machine's network connection."},
      {"Status-Server on an accounting port", radius::kStatusServer, radius::kAccountingResponse,
       radius::AttemptOutcome::Answered, ""},
      {"Status-Server rejected", radius::kStatusServer, radius::kAccessReject,
       radius::AttemptOutcome::Answered,
       "The server answered with Access-Reject, which does not answer Status-Server: check the "
       "server's policy for this client and this request."},
      {"accounting answered with an accept", radius::kAccountingRequest, radius::kAccessAccept,
       radius::AttemptOutcome::Answered,
       "The server answered with Access-Accept, which does not answer Accounting-Request: check "
       "the server's policy for this client and this request."},
      {"no attempt, nothing to say", radius::kAccessRequest, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is filled by hand, so diagnose() is tested without a socket; the request is a
    // bare header, whose first octet tells the kind of request.
    radius::ExchangeRecord record;
    record.server = "192.0.2.1:1812";
    record.request = header(c.requestCode, {});
    if (c.attempt) {
      record.attempts.push_back({.started = {},
                                 .ended = {},
                                 .outcome = *c.attempt,
                                 .detail = c.answerCode ? "" : sendFailure.text()});
    }
    // Declared outside the branch because the outcome keeps only a pointer to it, which must stay
    // valid until diagnose() has run.
    radius::Packet answer;
    ExchangeOutcome outcome;
    if (c.answerCode) {
      answer.Code = *c.answerCode;
      outcome.answer = &answer;
    } else {
      // Just one of answer and error is set, as after a real call.
      outcome.error = &sendFailure;
    }
    EXPECT_EQ(diagnose(record, outcome), c.diagnosis);
  }
}

class ExchangeTest : public ::testing::Test {
 protected:
  // Runs after each test of the fixture, so every path the tests take through the operations is
  // also checked for log lines that hold the secret or the password.
  void TearDown() override {
    for (const auto& line : log.lines()) {
      EXPECT_THAT(line, Not(HasSubstr(kSecret)));
      EXPECT_THAT(line, Not(HasSubstr(kPassword)));
    }
  }

  // Always carries kSecret and kPassword, the two values that TearDown searches the log for; a
  // test that sets another password on the form would escape that check.
  static AuthRequestForm form(std::uint16_t port, std::string user = "alice") {
    return testing::authForm(port, kSecret, std::move(user), kPassword);
  }

  static RadiusProbeForm probeForm(std::uint16_t port) { return testing::probeForm(port, kSecret); }

  // Reports a lacking record as a failure and returns an empty one, because a function with a
  // return value cannot use ASSERT.
  RadiusExchange lastExchange() {
    auto exchange = operations.GetRadiusExchange();
    EXPECT_TRUE(exchange.has_value());
    return exchange.value_or(RadiusExchange{});
  }

  // A fresh object for each test, so no exchange or remembered answer carries over from one test
  // to another.
  RadiusOperations operations;
  testing::LogCapture log;
};

// Answers with the code and attributes, signed with `secret`.
FakeUdpServer::Script answering(std::uint8_t code, Octets attributes = {},
                                std::string secret = kSecret) {
  // Captures by copy, because the script is called long after this function's arguments are gone.
  // The answer is built from the received datagram, since its signature depends on the request.
  return [=](const FakeUdpServer::Datagram& d, std::size_t) {
    return signedAnswer(d.data, code, attributes, secret);
  };
}

TEST_F(ExchangeTest, DiagnosisNamesTheLikelyCause) {
  // Returning no octets makes the server receive the datagram and stay silent, which, unlike a
  // closed port, ends in a time-out.
  const FakeUdpServer::Script silent = [](const auto&, std::size_t) { return std::nullopt; };
  // The Response Authenticator verified, so the secret is not what is wrong.
  const std::string kDiscarded =
      "the Message-Authenticator does not verify though the Response Authenticator does: "
      "discarded";
  const std::string kAltered =
      "The server's answer was discarded: its Response Authenticator verifies with this shared "
      "secret, so the secret is right, but its Message-Authenticator does not; the server, or "
      "something on the path, altered the answer: check the server's software and any proxy or "
      "middlebox between it and this machine that rewrites RADIUS packets.";
  struct Case {
    const char* name;
    FakeUdpServer::Script script;  // null: nothing listens
    bool messageAuth;
    // One entry for each expected attempt; the number of entries also sets the form's retries.
    std::vector<std::string> outcomes;
    std::string detail;  // of the last attempt
    std::string diagnosis;
    bool answered;
  };
  // In the altered rows the Message-Authenticator is 16 zero octets when the answer is signed. The
  // Response Authenticator covers those zeros and verifies, while the Message-Authenticator itself
  // does not, so the diagnosis must clear the secret of blame.
  const std::vector<Case> cases = {
      {"silent, switch off",
       silent,
       false,
       {"timed out", "timed out"},
       "",
       "No answer after 2 attempts: this machine may not be a client of the server, the shared "
       "secret may differ, or the server may require Message-Authenticator; turn on \"Require "
       "Message Authenticator\" in the preset and try again, then check the client entry and "
       "secret on the server.",
       false},
      {"silent, switch on",
       silent,
       true,
       {"timed out", "timed out"},
       "",
       "No answer after 2 attempts: this machine may not be a client of the server, or the "
       "shared secret differs (servers drop requests whose Message-Authenticator fails); check "
       "the server's client entry for this machine's address and the secret.",
       false},
      {"another secret",
       answering(radius::kAccessAccept, {}, "another secret"),
       false,
       {"answer refused"},
       "the Response Authenticator does not verify with this shared secret",
       "The answer does not verify with this shared secret: its Response Authenticator does not "
       "match, so the server signed it with another secret; make the preset's secret equal to "
       "the server's client secret for this machine.",
       false},
      {"a Message-Authenticator altered after signing, switch on",
       answering(radius::kAccessAccept, element(80, Octets(16, 0))),
       true,
       {"answer discarded"},
       kDiscarded,
       kAltered,
       false},
      {"a Message-Authenticator altered after signing, switch off",
       answering(radius::kAccessAccept, element(80, Octets(16, 0))),
       false,
       {"answer discarded", "answer discarded"},
       kDiscarded,
       kAltered,
       false},
      {"an attribute past the end",
       answering(radius::kAccessAccept, {18, 9, 'a'}),
       false,
       {"answer refused"},
       "the attribute of type 18 at octet 20 declares 9 octets and runs past the end of the "
       "packet",
       "The server's answer is malformed: the attribute of type 18 at octet 20 declares 9 octets "
       "and runs past the end of the packet; check the server's software and anything between "
       "it and this machine that rewrites RADIUS packets.",
       false},
      {"a length beyond the datagram",
       [](const FakeUdpServer::Datagram& d, std::size_t) {
         Octets answer = signedAnswer(d.data, radius::kAccessAccept, {}, kSecret);
         // Changed after signing, so that the Length field says 60 while the datagram still has 20
         // octets.
         answer[3] = 60;
         return answer;
       },
       false,
       {"answer refused"},
       "its Length field says 60 octets, beyond the 20 octets of the datagram",
       "The server's answer is malformed: its Length field says 60 octets, beyond the 20 octets "
       "of the datagram; check the server's software and anything between it and this machine "
       "that rewrites RADIUS packets.",
       false},
      {"an answer of another protocol",
       answering(radius::kAccountingResponse),
       false,
       {"answered"},
       "",
       "The server answered with Accounting-Response, which does not answer Access-Request: "
       "check the server's policy for this client and this request.",
       true},
      {"an accept", answering(radius::kAccessAccept), false, {"answered"}, "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUdpServer server(c.script);
    AuthRequestForm f = form(server.port());
    f.MessageAuth = c.messageAuth;
    // Two expected outcomes mean two attempts, which is also the number the diagnosis quotes in
    // "after 2 attempts".
    f.Retries = std::to_string(c.outcomes.size());
    // A discarded answer does not end the attempt: the client goes on waiting as if nothing had
    // come, so these rows run into the time-out just as the silent ones do.
    if (c.outcomes.front() == "timed out" || c.outcomes.front() == "answer discarded") {
      f.Timeout = "1";
    }
    auto answer = operations.Auth(f);
    // Read whether or not Auth succeeded; most rows are failures, and their record is what is
    // under test.
    const RadiusExchange exchange = lastExchange();

    EXPECT_EQ(exchange.Diagnosis, c.diagnosis);
    EXPECT_EQ(exchange.Error, answer ? "" : answer.error().text());
    EXPECT_EQ(answer.has_value(), c.answered);
    // A verified answer of the wrong protocol counts as answered and is shown, even though it has
    // a diagnosis; a refused or discarded one leaves Response empty.
    EXPECT_EQ(exchange.Response.has_value(), c.answered);
    EXPECT_EQ(exchange.Kind, "Access-Request");
    EXPECT_EQ(exchange.Server, "127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(exchange.Attempts.size(), c.outcomes.size());
    for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
      EXPECT_EQ(exchange.Attempts[i].Number, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(exchange.Attempts[i].Outcome, c.outcomes[i]);
    }
    EXPECT_EQ(exchange.Attempts.back().Detail, c.detail);
    // Attempt times are relative to the start of the first attempt, which is therefore exactly
    // zero.
    EXPECT_EQ(exchange.Attempts.front().StartedMs, 0.0);
    EXPECT_GE(exchange.TotalMs, exchange.Attempts.back().StartedMs);
    const auto& sent = exchange.Request.Attributes;
    ASSERT_FALSE(sent.empty());
    // When the switch is on, the Message-Authenticator goes ahead of all other attributes of the
    // request.
    EXPECT_EQ(sent.front().Name, c.messageAuth ? "Message-Authenticator" : "User-Name");
  }
}

// Extra attributes the request cannot carry are still left out, but the
// answer and the details name each one with the reason.
TEST_F(ExchangeTest, LeftOutAttributesAreNamedWithTheirReason) {
  // Seven attributes, of which two can be sent. Each of the other five fails for a different
  // reason: an untypeable type, a bad address, a bad number, an unknown name, and an attribute
  // only servers send.
  const std::map<std::string, std::string> attributes = {
      {"Service-Type", "Login-User"},
      {"No-Such-Attribute", "x"},
      {"Class", "raw octets cannot be typed"},
      {"NAS-Port", "not a number"},
      {"Framed-IP-Address", "10.0.0.300"},
      {"Tunnel-Password", "tunnel-pa55word"},
      {"Login-LAT-Port", "port-7"},
  };
  // In the form's order, which is the map's.
  const std::vector<std::pair<std::string, std::string>> leftOut = {
      {"Class", "its values are raw octets (octets), which cannot be typed as text"},
      {"Framed-IP-Address", "invalid IP address: 10.0.0.300"},
      {"NAS-Port", "cannot parse integer attribute value: not a number"},
      {"No-Such-Attribute", "the dictionary has no attribute of this name"},
      {"Tunnel-Password", "only servers send Tunnel-Password, salt-encrypted (RFC 2868 §3.5)"},
  };
  // Turns the list into pairs so that it compares with the expected one in a single step, order
  // included.
  const auto named = [](const std::vector<RadiusLeftOutAttribute>& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& a : list) out.emplace_back(a.Name, a.Reason);
    return out;
  };
  const FakeUdpServer::Script silent = [](const auto&, std::size_t) { return std::nullopt; };
  // Both outcomes are needed: on success the list is in the answer and in the record, while on a
  // failure there is no answer and only the record can hold it.
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "unanswered");
    FakeUdpServer server(answered ? answering(radius::kAccessAccept) : silent);
    AuthRequestForm f = form(server.port());
    f.Attributes = attributes;
    if (!answered) f.Timeout = "1";
    auto answer = operations.Auth(f);
    ASSERT_EQ(answer.has_value(), answered);
    if (answer) EXPECT_EQ(named(answer->LeftOut), leftOut);
    const RadiusExchange exchange = lastExchange();
    EXPECT_EQ(named(exchange.LeftOut), leftOut);
    std::vector<std::string> sent;
    for (const auto& a : exchange.Request.Attributes) sent.push_back(a.Name);
    // The extra attributes that survive stand between User-Name and User-Password, in the order of
    // the map: Login-LAT-Port before Service-Type.
    EXPECT_EQ(sent, (std::vector<std::string>{"User-Name", "Login-LAT-Port", "Service-Type",
                                              "User-Password"}));
    for (const auto& a : exchange.Request.Attributes) {
      if (a.Name == "Login-LAT-Port") EXPECT_EQ(a.Value, "port-7") << "a string (RFC 2865 §5.36)";
    }
  }
  // A form without extra attributes leaves nothing out.
  FakeUdpServer server(answering(radius::kAccessAccept));
  // Shows that the list is built anew for each request and does not keep the five names from the
  // calls above.
  auto plain = operations.Auth(form(server.port()));
  ASSERT_TRUE(plain) << plain.error().text();
  EXPECT_TRUE(plain->LeftOut.empty());
  EXPECT_TRUE(lastExchange().LeftOut.empty());
}

TEST_F(ExchangeTest, ClosedPortIsNamedWithItsAddress) {
  if (talvane::testing::runningUnderWine()) {
    GTEST_SKIP() << "wine reports no ICMP port unreachable: a closed port times out";
  }
  const std::uint16_t closed = radius::testkit::unusedUdpPort();
  const std::string where = "127.0.0.1:" + std::to_string(closed);
  // One text for both calls below: Auth and the probe must explain a closed port in the same
  // words.
  const std::string diagnosis =
      "Nothing answers on " + where +
      ": the port is closed (this machine was told the port is unreachable); check that the "
      "RADIUS server runs and listens on that port.";

  auto answer = operations.Auth(form(closed));
  ASSERT_FALSE(answer);
  const RadiusExchange exchange = lastExchange();
  EXPECT_EQ(exchange.Diagnosis, diagnosis);
  ASSERT_EQ(exchange.Attempts.size(), 1u);
  EXPECT_EQ(exchange.Attempts[0].Outcome, "port unreachable");
  EXPECT_EQ(exchange.Error, answer.error().text());

  // The same closed port is an error for Auth but a result for the probe, whose purpose is to find
  // out whether the server can be reached.
  auto probe = operations.CheckRadiusServer(probeForm(closed));
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_FALSE(probe->Reachable);
  EXPECT_EQ(probe->Diagnosis, diagnosis);
  EXPECT_EQ(probe->Exchange.Diagnosis, diagnosis);
  EXPECT_THAT(probe->Error, HasSubstr("connection refused"));
  EXPECT_EQ(probe->Response, "");
  // Without an answer there is no round trip to measure, so the time stays zero and the response
  // name empty.
  EXPECT_EQ(probe->RttMs, 0.0);
}

TEST_F(ExchangeTest, TheLastExchangeIsKeptUntilClearedOrReplaced) {
  // The index counts the datagrams this server has received, from 0. The steps below depend on it:
  // only the second request is left unanswered, so a request added before it would shift the
  // silence to the wrong call.
  FakeUdpServer server([](const FakeUdpServer::Datagram& d, std::size_t index) {
    if (index == 1) return std::optional<Octets>();  // the second request goes unanswered
    return std::optional(
        signedAnswer(d.data, radius::kAccessChallenge,
                     concat({element(24, {1, 2, 3}), element(18, text("Enter code"))}), kSecret));
  });
  EXPECT_FALSE(operations.GetRadiusExchange()) << "nothing sent yet";

  ASSERT_TRUE(operations.Auth(form(server.port())));
  RadiusExchange first = lastExchange();
  ASSERT_TRUE(first.Response);
  EXPECT_EQ(first.Response->Code, "Access-Challenge");
  ASSERT_EQ(first.Response->Attributes.size(), 2u);
  EXPECT_EQ(first.Response->Attributes[0].Name, "State");
  EXPECT_EQ(first.Response->Attributes[0].Value, "0x010203");
  EXPECT_EQ(first.Response->Attributes[1].Value, "Enter code");
  EXPECT_EQ(first.Request.Code, "Access-Request");
  EXPECT_EQ(first.Request.CodeNumber, 1);
  // Compared with the server's side of the wire, so the details are shown to describe the packet
  // that really went out; octet 1 is its identifier.
  EXPECT_EQ(first.Request.Length, static_cast<std::int64_t>(server.received()[0].data.size()));
  EXPECT_EQ(first.Request.Identifier, server.received()[0].data[1]);
  ASSERT_EQ(first.Request.Attributes.size(), 2u);
  EXPECT_EQ(first.Request.Attributes[1].Value, "hidden, 32 octets");

  AuthRequestForm silent = form(server.port());
  // Works only while the form makes a single attempt: a second one would reach the server as index
  // 2 and be answered.
  silent.Timeout = "1";
  ASSERT_FALSE(operations.Auth(silent));
  EXPECT_FALSE(lastExchange().Response) << "a failure replaces the exchange";
  EXPECT_FALSE(operations.memory().isFirstPacket("x")) << "and keeps the remembered answer";

  AuthRequestForm next = form(server.port());
  // Written as the details show it, in hexadecimal; the request must carry it as the three octets
  // 1, 2, 3 and show it the same way again.
  next.State = "0x010203";
  ASSERT_TRUE(operations.Auth(next));
  const auto carried = lastExchange().Request.Attributes;
  EXPECT_TRUE(std::ranges::any_of(carried, [](const RadiusExchangeAttribute& a) {
    return a.Name == "State" && a.Value == "0x010203";
  }));

  // The probe leaves the last exchange as it is.
  FakeUdpServer status(answering(radius::kAccessAccept));
  // A probe that was stored would turn the kind into Status-Server.
  ASSERT_TRUE(operations.CheckRadiusServer(probeForm(status.port())));
  EXPECT_EQ(lastExchange().Kind, "Access-Request");

  AuthRequestForm noSecret = form(server.port());
  // An empty secret is refused before anything is sent, and the earlier record must go too, or the
  // details would show an exchange that does not belong to this call.
  noSecret.SharedSecret = "";
  ASSERT_FALSE(operations.Auth(noSecret));
  EXPECT_FALSE(operations.GetRadiusExchange()) << "nothing was sent";

  // Puts a record back first, so that the check after ClearPacket shows it being removed and not
  // merely absent.
  ASSERT_TRUE(operations.Auth(form(server.port())));
  EXPECT_TRUE(operations.GetRadiusExchange());
  EXPECT_EQ(operations.ClearPacket(), "Package Cleared!");
  EXPECT_FALSE(operations.GetRadiusExchange());

  AuthRequestForm unresolvable = form(server.port());
  unresolvable.RadiusHost = "::1";  // a bare IPv6 literal needs brackets
  // The store is already empty at this point, so this shows that a call which fails on the address
  // does not add a record.
  ASSERT_FALSE(operations.Auth(unresolvable));
  EXPECT_FALSE(operations.GetRadiusExchange());
}

TEST_F(ExchangeTest, ProbeSendsStatusServerWithMessageAuthenticator) {
  FakeUdpServer server(answering(radius::kAccessAccept));
  auto probe = operations.CheckRadiusServer(probeForm(server.port()));
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_TRUE(probe->Reachable);
  EXPECT_EQ(probe->Response, "Access-Accept");
  EXPECT_GT(probe->RttMs, 0);
  EXPECT_EQ(probe->Diagnosis, "");
  EXPECT_EQ(probe->Error, "");
  EXPECT_EQ(probe->Exchange.Kind, "Status-Server");
  ASSERT_TRUE(probe->Exchange.Response);
  // The scripted answer has no attributes, so it is the bare 20-octet header.
  EXPECT_EQ(probe->Exchange.Response->Length, 20);

  // RFC 5997 §3: code 12, a random Request Authenticator and a
  // Message-Authenticator over the packet.
  const Octets sent = server.received().at(0).data;
  // 20 octets of header and one Message-Authenticator of 2 + 16 octets, so the probe carries no
  // other attribute.
  ASSERT_EQ(sent.size(), 38u);
  EXPECT_EQ(sent[0], radius::kStatusServer);
  // Octets 4 to 19 are the Request Authenticator; a field left unset would be all zeros.
  EXPECT_FALSE(std::all_of(sent.begin() + 4, sent.begin() + 20, [](auto o) { return o == 0; }));
  ASSERT_EQ(sent[20], radius::kMessageAuthenticatorType);
  // The HMAC is computed over the packet with the attribute's own value set to zero. The value
  // begins at octet 22, after the 20-octet header and the type and length octets, and runs to the
  // end.
  Octets zeroed = sent;
  std::fill(zeroed.begin() + 22, zeroed.end(), 0);
  const auto mac = radius::hmacMd5(kSecret, zeroed);
  EXPECT_TRUE(std::equal(mac.begin(), mac.end(), sent.begin() + 22));
  EXPECT_EQ(probe->Exchange.Request.Attributes.at(0).Name, "Message-Authenticator");

  FakeUdpServer silent([](const auto&, std::size_t) { return std::nullopt; });
  RadiusProbeForm f = probeForm(silent.port());
  f.Timeout = "1";
  auto unanswered = operations.CheckRadiusServer(f);
  ASSERT_TRUE(unanswered) << "no answer is a result";
  EXPECT_FALSE(unanswered->Reachable);
  // "all 1 retries" shows that the probe form makes one attempt in all, matching "after 1 attempt"
  // in the diagnosis.
  EXPECT_THAT(unanswered->Error, StartsWith("request timed out: all 1 retries exhausted: "));
  EXPECT_EQ(unanswered->Diagnosis,
            "No answer after 1 attempt: the server may not answer Status-Server, this machine may "
            "not be a client of the server, or the shared secret may differ (servers drop "
            "requests whose Message-Authenticator fails); check that the server has "
            "Status-Server enabled, then its client entry for this machine's address and the "
            "secret.");
}

TEST_F(ExchangeTest, AnIPv6ServerIsWrittenInBrackets) {
  // Held by pointer because the constructor throws where the machine has no IPv6 loopback; the
  // declaration outside the try block lets the server outlive it.
  std::unique_ptr<FakeUdpServer> server;
  try {
    server = std::make_unique<FakeUdpServer>(answering(radius::kAccessAccept), "::1");
  } catch (const std::exception&) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  RadiusProbeForm f = probeForm(server->port());
  // The brackets keep the address's own colons apart from the one before the port, and the record
  // writes the server in the same form.
  f.RadiusHost = "[::1]";
  auto probe = operations.CheckRadiusServer(f);
  ASSERT_TRUE(probe) << probe.error().text();
  EXPECT_TRUE(probe->Reachable);
  EXPECT_EQ(probe->Exchange.Server, "[::1]:" + std::to_string(server->port()));
}

// A bare IPv6 literal reads as a host and port with too many colons: the
// diagnosis says to write it in brackets, which works.
TEST_F(ExchangeTest, ABareIPv6HostIsToldToGoInBrackets) {
  const std::string inBrackets =
      "The host holds more than one colon: write an IPv6 address in brackets, such as [::1] or "
      "[2001:db8::1], and the port in the Port field.";
  // The third host is no IPv6 address but a name with its port typed behind it; it gets the same
  // advice, whose last words send the port to its own field.
  for (const char* host : {"::1", "2001:db8::1", "radius.example:1812"}) {
    SCOPED_TRACE(host);
    RadiusProbeForm probe = probeForm(1812);
    probe.RadiusHost = host;
    auto checked = operations.CheckRadiusServer(probe);
    ASSERT_TRUE(checked);
    EXPECT_FALSE(checked->Reachable);
    EXPECT_EQ(checked->Diagnosis, inBrackets);
  }
}

// An answer to `request` whose Message-Authenticator (correct, RFC 3579
// §3.2) comes first or after the other attributes.
Octets answerSignedWith(const Octets& request, Octets others, bool signatureFirst) {
  // The value is zero at first because the HMAC must be computed over a zeroed attribute; the real
  // one is copied in below.
  const Octets mac = element(radius::kMessageAuthenticatorType, Octets(16, 0));
  Octets attributes = signatureFirst ? concat({mac, others}) : concat({others, mac});
  // Used for its framing and for copying over the identifier; the authenticator it writes is
  // replaced twice in the next steps.
  Octets answer = signedAnswer(request, radius::kAccessReject, attributes, kSecret);
  // The Message-Authenticator of an answer is computed with the Request Authenticator in the
  // header, so that has to be put there before the HMAC.
  std::copy(request.begin() + 4, request.begin() + 20, answer.begin() + 4);
  // Offset of the attribute's 16-octet value: 20 + 0 + 2 = 22 when it comes first, or 20 + 4 + 2 =
  // 26 behind a 4-octet attribute.
  const std::size_t at = radius::kHeaderLength + (signatureFirst ? 0 : others.size()) + 2;
  const auto hmac = radius::hmacMd5(kSecret, answer);
  std::copy(hmac.begin(), hmac.end(), answer.begin() + at);
  radius::AuthenticatorOctets requestAuthenticator{};
  std::copy(request.begin() + 4, request.begin() + 20, requestAuthenticator.begin());
  // Must come last: the Response Authenticator covers the attributes, so filling in the
  // Message-Authenticator afterwards would break it.
  const auto signature = radius::packetAuthenticator(answer, requestAuthenticator, kSecret);
  std::copy(signature.begin(), signature.end(), answer.begin() + 4);
  return answer;
}

// What the BlastRADIUS check reads from the answers, against scripted servers.
TEST_F(ExchangeTest, BlastRadiusPostureReadsTheAnswers) {
  const Octets reply = element(18, {'n', 'o'});
  const auto isStatusServer = [](const Octets& d) { return d[0] == radius::kStatusServer; };
  struct Case {
    const char* name;
    FakeUdpServer::Script script;
    // In order: whether an unsigned request is answered, whether the answer to a signed one has a
    // Message-Authenticator, whether that stands first, and whether Status-Server is answered.
    std::vector<std::string> verdicts;
  };
  // In the first case the third verdict is "unknown", because an answer without a
  // Message-Authenticator gives no position to judge. The last case answers everything, so it is
  // exposed like the first but passes the other two answer checks apart from the order.
  const std::vector<Case> cases = {
      {"unsigned answers, no Status-Server",
       [&](const FakeUdpServer::Datagram& d, std::size_t) -> std::optional<Octets> {
         if (isStatusServer(d.data)) return std::nullopt;
         return signedAnswer(d.data, radius::kAccessReject, reply, kSecret);
       },
       {"exposed", "warning", "unknown", "warning"}},
      {"hardened: signed answers with Message-Authenticator first",
       [&](const FakeUdpServer::Datagram& d, std::size_t) -> std::optional<Octets> {
         if (isStatusServer(d.data)) return answerSignedWith(d.data, {}, true);
         // The octet right after the header is the type of the first attribute. A request that
         // does not begin with a Message-Authenticator is left unanswered, which gives the first
         // verdict its "ok".
         if (d.data[radius::kHeaderLength] != radius::kMessageAuthenticatorType) {
           return std::nullopt;
         }
         return answerSignedWith(d.data, reply, true);
       },
       {"ok", "ok", "ok", "ok"}},
      {"signed after the other attributes",
       [&](const FakeUdpServer::Datagram& d, std::size_t) -> std::optional<Octets> {
         return answerSignedWith(d.data, reply, false);
       },
       {"exposed", "ok", "warning", "ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUdpServer server(c.script);
    RadiusProbeForm f = probeForm(server.port());
    // Two of the scripts leave a request unanswered, and each silence lasts for the full time-out.
    f.Timeout = "1";
    auto posture = operations.CheckRadiusPosture(f);
    ASSERT_TRUE(posture) << posture.error().text();
    std::vector<std::string> verdicts;
    for (const auto& line : posture->Lines) verdicts.push_back(line.Verdict);
    EXPECT_EQ(verdicts, c.verdicts);
    // One datagram for each of the three exchanges, so an unanswered request is not repeated.
    ASSERT_EQ(server.received().size(), 3u);
    // A made-up user, never one of the server's own.
    EXPECT_EQ(posture->Exchanges[0].Request.Attributes.front().Value, "talvane-blastradius-check");
  }
  RadiusProbeForm bad = probeForm(1812);
  // Bad input is an error of the call and not a posture with verdicts; nothing needs to listen on
  // the port for this.
  bad.SharedSecret = "";
  auto refused = operations.CheckRadiusPosture(bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "shared secret cannot be empty");
}

// The details carry each datagram as it went: what the server received and
// what it sent back, also when the answer was not used.
TEST_F(ExchangeTest, PacketsAreShownAsTheyWent) {
  std::vector<Octets> sentBack;
  std::mutex sentMu;
  // Stores a copy and passes the same octets on, so a script can wrap its answer in it. The lock
  // guards the list, which the scripts fill while the fake server is running.
  const auto keep = [&](Octets answer) {
    std::lock_guard lock(sentMu);
    sentBack.push_back(answer);
    return answer;
  };
  struct Case {
    const char* name;
    FakeUdpServer::Script script;
    bool used;
  };
  const std::vector<Case> cases = {
      {"an accept",
       [&](const FakeUdpServer::Datagram& d, std::size_t) {
         return std::optional(
             keep(signedAnswer(d.data, radius::kAccessAccept, element(18, {'o', 'k'}), kSecret)));
       },
       true},
      {"an answer of another secret",
       [&](const FakeUdpServer::Datagram& d, std::size_t) {
         return std::optional(keep(signedAnswer(d.data, radius::kAccessAccept, {}, "other")));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the first entry is this case's answer.
    sentBack.clear();
    FakeUdpServer server(c.script);
    (void)operations.Auth(form(server.port()));
    const RadiusExchange exchange = lastExchange();
    ASSERT_EQ(server.received().size(), 1u);
    ASSERT_EQ(sentBack.size(), 1u);
    // Compares the hexadecimal text with the octets the server took from the socket, not with
    // another rendering of the same record.
    EXPECT_EQ(exchange.Request.Hex, radius::hexOctets(server.received()[0].data));
    if (c.used) {
      ASSERT_TRUE(exchange.Response);
      EXPECT_EQ(exchange.Response->Hex, radius::hexOctets(sentBack[0]));
      EXPECT_EQ(exchange.UnusedAnswerHex, "");
    } else {
      // The answer fails verification and so must not appear as the response, but its octets are
      // kept in a field of their own for the administrator to see.
      EXPECT_FALSE(exchange.Response);
      EXPECT_EQ(exchange.UnusedAnswerHex, radius::hexOctets(sentBack[0]));
    }
    const std::string password(kPassword);
    // The request's raw octets are shown in full, which is acceptable only because User-Password
    // is hidden on the wire; this checks that the plain password's octets do not occur among them.
    EXPECT_THAT(exchange.Request.Hex, Not(HasSubstr(radius::hexOctets(radius::bytesOf(password)))));
  }
}

TEST_F(ExchangeTest, ProbeRefusesBadInputOnly) {
  // Each entry spoils one field of a form that is otherwise valid, so the message can only come
  // from that field.
  const std::pair<std::function<void(RadiusProbeForm&)>, const char*> cases[] = {
      {[](RadiusProbeForm& f) { f.SharedSecret = ""; }, "shared secret cannot be empty"},
      {[](RadiusProbeForm& f) { f.Port = "0"; }, "port must be a number from 1 to 65535"},
      {[](RadiusProbeForm& f) { f.Port = "65536"; }, "port must be a number from 1 to 65535"},
      {[](RadiusProbeForm& f) { f.Port = "radius"; }, "port must be a number from 1 to 65535"},
      {[](RadiusProbeForm& f) { f.Timeout = "0"; },
       "time-out must be a whole number of seconds, at least 1"},
      {[](RadiusProbeForm& f) { f.Timeout = "1.5"; },
       "time-out must be a whole number of seconds, at least 1"},
      {[](RadiusProbeForm& f) { f.Retries = "-2"; }, "retries must be a whole number, at least 1"},
  };
  for (const auto& [change, text] : cases) {
    RadiusProbeForm f = probeForm(1);
    change(f);
    auto probe = operations.CheckRadiusServer(f);
    ASSERT_FALSE(probe) << text;
    EXPECT_EQ(probe.error().text(), text);
  }

  RadiusProbeForm unresolvable = probeForm(1812);
  // The closing bracket is missing. Unlike the cases above, a bad host is not refused as input:
  // the probe returns a result with a diagnosis.
  unresolvable.RadiusHost = "[::1";
  auto probe = operations.CheckRadiusServer(unresolvable);
  ASSERT_TRUE(probe) << "an address that does not resolve is a result";
  EXPECT_FALSE(probe->Reachable);
  // The failure comes before any datagram is sent, so there is a record but it lists no attempt.
  EXPECT_TRUE(probe->Exchange.Attempts.empty());
  EXPECT_EQ(probe->Diagnosis,
            "The server's address does not resolve: check the host name and this machine's name "
            "service.");
}

// Every form a secret could take in a text: as it is, in hexadecimal (both
// cases) and in Base64.
std::vector<std::string> encodings(std::string_view secret) {
  std::string hex;
  // Taken as unsigned char so that an octet above 0x7f gives two digits and not a negative number.
  for (unsigned char c : secret) hex += fmt::format("{:02x}", c);
  std::string upper = hex;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // Inside a longer text the last Base64 characters depend on the octets that follow, so the
  // padding and two more characters are cut off. The 17-character password encodes to 24
  // characters with one "="; 23 remain, and 21 are searched for.
  std::string base64 = vqaccess::client::base64(secret);
  while (base64.ends_with('=')) base64.pop_back();
  return {std::string(secret), hex, upper, base64.substr(0, base64.size() - 2)};
}

TEST_F(ExchangeTest, NoSecretOrPasswordInTheDetails) {
  FakeUdpServer accepting(answering(radius::kAccessAccept, element(18, text("Welcome"))));
  FakeUdpServer silent([](const auto&, std::size_t) { return std::nullopt; });
  FakeUdpServer refusing(answering(radius::kAccessAccept, {}, "another secret"));
  std::vector<std::string> texts;
  // Covers an accept with and without Message-Authenticator, a time-out, and an answer signed with
  // another secret, since each fills different parts of the record.
  for (auto [port, messageAuth] :
       {std::pair{accepting.port(), false}, std::pair{accepting.port(), true},
        std::pair{silent.port(), true}, std::pair{refusing.port(), false}}) {
    AuthRequestForm f = form(port);
    f.MessageAuth = messageAuth;
    if (port == silent.port()) f.Timeout = "1";
    f.Attributes = {{"Reply-Message", "not a secret"}};
    (void)operations.Auth(f);
    // Searches the whole record as JSON, so a field added later is covered without a change here.
    texts.push_back(json::dump(json::toJson(operations.GetRadiusExchange())));
  }
  for (std::uint16_t port : {accepting.port(), silent.port(), refusing.port()}) {
    RadiusProbeForm f = probeForm(port);
    if (port == silent.port()) f.Timeout = "1";
    auto probe = operations.CheckRadiusServer(f);
    ASSERT_TRUE(probe);
    texts.push_back(json::dump(json::toJson(*probe)));
  }
  for (const std::string& text : texts) {
    // Makes sure the text is a real record; an empty or null one would pass the checks below
    // without having shown anything.
    EXPECT_THAT(text, HasSubstr("\"attempts\""));
    for (const char* secret : {kSecret, kPassword}) {
      for (const std::string& form : encodings(secret)) {
        EXPECT_THAT(text, Not(HasSubstr(form))) << secret;
      }
    }
  }
}

}  // namespace
}  // namespace talvane
