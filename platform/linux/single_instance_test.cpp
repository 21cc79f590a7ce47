#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace talvane::platform {
namespace {

std::string uniqueName(std::string_view what) {
  return "talvane-test-" + std::to_string(::getpid()) + "-" + std::string(what);
}

TEST(InstanceClaim, SecondStartOfTheSameUserHandsOverToTheFirst) {
  const std::string name = uniqueName("same-user");
  InstanceClaim first = InstanceClaim::claim(name);
  ASSERT_FALSE(first.handedOver());
  ASSERT_GE(first.requests(), 0);

  InstanceClaim second = InstanceClaim::claim(name);
  EXPECT_TRUE(second.handedOver());
  EXPECT_EQ(second.requests(), -1);
  EXPECT_TRUE(first.takePresentRequest());
}

// Another user holding this user's name, from a child that gives up root for
// uid 65534 and keeps the socket until the test ends.
class Squatter {
 public:
  Squatter(const std::string& name, bool fillBacklog) {
    int ready[2], hold[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(hold), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string text = name + "-0";  // root's name, as root's instance would take it
      std::memcpy(address.sun_path + 1, text.data(), text.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0) ::_exit(4);
      if (::listen(listener, 0) != 0) ::_exit(5);
      // Connections nobody accepts, until the backlog refuses the next one.
      while (fillBacklog) {
        const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(filler, reinterpret_cast<sockaddr*>(&address), length) != 0) break;
      }
      char byte = 'r';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(6);
      while (::read(hold[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    hold_ = hold[1];
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the squatter did not take the name";
    ::close(ready[0]);
  }
  ~Squatter() {
    ::close(hold_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

 private:
  pid_t pid_ = -1;
  int hold_ = -1;
};

// What a start does, run in a child so that a start that waits for good
// fails the test (the alarm ends it) instead of holding it.
struct StartOutcome {
  bool ended = false;
  bool handedOver = false;
  bool runsAlone = false;
};

StartOutcome startBeside(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);
    InstanceClaim claim = InstanceClaim::claim(name);
    ::_exit((claim.handedOver() ? 1 : 0) | (claim.requests() < 0 ? 2 : 0));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return {};
  return {true, (WEXITSTATUS(status) & 1) != 0, (WEXITSTATUS(status) & 2) != 0};
}

// Abstract socket names are open to every user: one could take this user's
// name before the program starts. The program then starts on its own, with
// its window, and asks nothing of the other user's socket.
TEST(InstanceClaim, NameHeldByAnotherUserStartsTheProgramOnItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "another uid needs root to set up";
  struct Case {
    std::string what;
    bool fillBacklog;
  };
  const Case cases[] = {
      {"listening", false},
      {"backlog-full", true},
  };
  for (const auto& c : cases) {
    const std::string name = uniqueName(c.what);
    Squatter squatter(name, c.fillBacklog);
    const StartOutcome start = startBeside(name);
    EXPECT_TRUE(start.ended) << c.what << ": the start waited for good";
    EXPECT_FALSE(start.handedOver) << c.what;
    EXPECT_TRUE(start.runsAlone) << c.what;
  }
}

}  // namespace
}  // namespace talvane::platform
