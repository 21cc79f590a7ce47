// talvane-cli as users run it: the built program in a process of its own,
// against FreeRADIUS, the fake appliance and the fake CIAM service on
// loopback, with its own preset file and key folder. Every test checks its
// exit statuses, and every output of every run (standard output and error,
// with and without --json) is searched for the secrets it was given.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "backend/presets/testing.hpp"
#include "backend/radius/testing/lab_suite.hpp"
#include "common/json.hpp"
#include "common/testing/temp_dir.hpp"
#include "idpsdk/ciam/testing/fake_ciam.hpp"
#include "idpsdk/testing/access_for_fake.hpp"
#include "idpsdk/testing/fake_appliance.hpp"

namespace talvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// talvane-cli with its arguments and exactly the given variables, for execve.
class Program {
 public:
  // Fills both string vectors before taking any pointer: a later push_back could move the strings
  // and leave argv_ or envp_ dangling. Both pointer lists end in a null, as execve requires. The
  // callers build the object before they fork, so the child has nothing left to allocate.
  Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    args_ = {TALVANE_CLI};
    args_.insert(args_.end(), args.begin(), args.end());
    for (const auto& [name, value] : env) env_.push_back(name + "=" + value);
    for (auto& a : args_) argv_.push_back(a.data());
    for (auto& e : env_) envp_.push_back(e.data());
    argv_.push_back(nullptr);
    envp_.push_back(nullptr);
  }
  // A copy's pointers would still lead into the strings of the original.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // In the child of a fork.
  [[noreturn]] void exec() const {
    ::execve(argv_[0], argv_.data(), envp_.data());
    ::_exit(127);
  }

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;  // into the two above
};

// `exit` stays -1 when the pipes could not be made and is set to -1 when a signal ended the
// program, so it cannot be mistaken for an exit status, which runs from 0 to 255.
struct Ran {
  int exit = -1;
  std::string out;
  std::string err;
};

// Runs talvane-cli with `args`, exactly the variables `env`, and `input` on
// its standard input; a run is stopped after 60 seconds.
Ran runCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
           const std::string& input) {
  int in[2], out[2], err[2];
  // Close-on-exec drops the child's extra copies of all six ends at execve, while the copies dup2
  // makes on 0, 1 and 2 do not inherit the flag and stay open. Without it the program would hold
  // the write end of its own standard input and never see its end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const Program program(args, env);

  // The parent closes the child's ends right after the fork. While it kept a write end of `out` or
  // `err` open itself, that output would never reach its end and the loop below would run to its
  // deadline.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    program.exec();
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The inputs are short: they fit the pipe's buffer.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) ADD_FAILURE() << "write";
  ::close(in[1]);

  Ran ran;
  // Both outputs are watched together. Reading one to its end first could block for good once the
  // program fills the other pipe and waits for room in it.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&ran.out, &ran.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hang-up without data too: the read then returns 0, which ends
      // that output below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the finished output takes no further part while the
        // other one is read to its end.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Still open at the deadline: the program is killed first, as the waitpid below would otherwise
  // wait as long as it runs.
  if (open > 0) {
    ADD_FAILURE() << "talvane-cli did not end within 60 s";
    ::kill(pid, SIGKILL);
    for (auto& fd : fds) {
      if (fd.fd >= 0) ::close(fd.fd);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// What a terminal shows of a run of talvane-cli whose `answers` are typed at
// it, each once the prompt before it has appeared ("\x03" is the interrupt
// key). The run's exit status goes to `exit` (-1 when a signal ended it), and
// whether the terminal echoes once it ended to `echoes`.
std::string typedAtTerminal(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::vector<std::pair<std::string, std::string>>& answers,
                            int& exit, bool* echoes = nullptr) {
  const Program program(args, env);

  int terminal = -1;
  // forkpty makes the new terminal the child's controlling one and its standard input, output and
  // error. That is why the interrupt key typed into it becomes a signal, and why both output
  // streams arrive here mixed.
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    program.exec();
  }
  std::string shown;
  std::size_t next = 0;
  std::size_t since = 0;  // where the next prompt is looked for
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // An answer waits for its own prompt, searched for from `since` on, so text shown before the
    // previous answer cannot release the next one too early.
    if (next < answers.size() && shown.find(answers[next].first, since) != std::string::npos) {
      const std::string& typed = answers[next].second;
      // The Enter key sends a carriage return, which the terminal turns into the newline the
      // program reads. The interrupt key acts by itself, with no Enter.
      const std::string line = typed == "\x03" ? typed : typed + "\r";
      if (::write(terminal, line.data(), line.size()) < 0) break;
      since = shown.size();
      ++next;
    }
    pollfd fd{terminal, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the program ended (EIO once the other side closes)
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  // Asked while the terminal is still open here; after the close there would be nothing to ask.
  termios settings{};
  if (echoes != nullptr)
    *echoes = ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO);
  ::close(terminal);
  int status = 0;
  // If the child has already ended, this call collects it and fills `status`; the blocking waitpid
  // after it then fails and leaves that value alone. A result of 0 means it still runs, so it is
  // killed and the second call collects it.
  if (::waitpid(pid, &status, WNOHANG) == 0) ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  EXPECT_EQ(next, answers.size()) << "a prompt never appeared in: " << shown;
  return shown;
}

// A private home (preset file, key folder) per test, and the search of every
// run's outputs for the secrets.
// The FreeRADIUS of the lab policy, one for the suite.
class CliTest : public testing::LabServerSuite {
 protected:
  // Runs after the test's body, so it searches the outputs of the earlier runs as well for a
  // secret that the test added to `secrets` late.
  void TearDown() override {
    LabServerSuite::TearDown();
    for (const Ran& ran : runs) {
      // A plain substring search: values put in `secrets` have to be distinctive. The password "x"
      // that some tests use would match ordinary output and is left out.
      for (const std::string& secret : secrets) {
        EXPECT_THAT(ran.out, Not(HasSubstr(secret))) << "on standard output";
        EXPECT_THAT(ran.err, Not(HasSubstr(secret))) << "on standard error";
      }
    }
  }

  static int radiusPort() { return server->ports().auth; }

  // talvane-cli <args> --config <this test's file>, with the variables of
  // `variables` besides the home's, `input` on its standard input.
  Ran cli(std::vector<std::string> args, std::map<std::string, std::string> variables = {},
          const std::string& input = "") {
    // Goes behind the test's own arguments, so even an empty list reaches the program with two
    // words.
    args.insert(args.end(), {"--config", config.string()});
    // insert keeps a key that is already there: a test that passes its own HOME keeps it. The
    // child gets nothing from the environment the tests run in.
    variables.insert({{"HOME", home.path().string()},
                      {"XDG_DATA_HOME", (home.path() / "data").string()},
                      {"XDG_CONFIG_HOME", (home.path() / "config").string()}});
    // Kept for the search in TearDown; a run started with runCli directly would escape it.
    runs.push_back(runCli(args, variables, input));
    return runs.back();
  }

  // The same run once as a summary and once under --json: the exit status
  // is the same, and the document parses.
  std::pair<Ran, json::Json> both(std::vector<std::string> args,
                                  const std::map<std::string, std::string>& variables = {},
                                  const std::string& input = "") {
    // Two separate runs, each with the full input. Whatever a server counts therefore grows by two
    // per call, which the IdP and CIAM tests allow for.
    const Ran summary = cli(args, variables, input);
    args.push_back("--json");
    const Ran document = cli(args, variables, input);
    EXPECT_EQ(document.exit, summary.exit) << document.out;
    auto parsed = json::parse(document.out);
    EXPECT_TRUE(parsed) << document.out;
    return {summary, parsed.value_or(json::Json())};
  }

  // Tests may add a second --port behind these; the later one has to win, as the strict server's
  // case in the first test relies on.
  std::vector<std::string> radiusArgs(const std::string& action) const {
    return {"radius",       action,         "--host",
            "127.0.0.1",    "--port",       std::to_string(radiusPort()),
            "--secret-env", "RADIUS_SECRET"};
  }

  // Goes through the program's own import, so the preset file is written the way a user's would
  // be. A failed ASSERT leaves this helper only, not the test that called it.
  void importPresets(const json::Json& presets) {
    const auto file = home.path() / "import.json";
    testing::writeText(file, presets.dump());
    ASSERT_EQ(cli({"presets", "import", file.string()}).exit, 0);
  }

  // Has to stay ahead of `config`, whose initialiser uses its path.
  testing::TempDir home;
  std::filesystem::path config = home.path() / "configurations.json";
  std::vector<Ran> runs;
  // The lab users' passwords and challenge answers count as secrets too.
  std::vector<std::string> secrets = {kSecret, "alice-password", "frank-password", "246810"};
  const std::map<std::string, std::string> radiusSecret = {{"RADIUS_SECRET", kSecret}};
};

// Runs each case three times: as a summary, under --json and under --quiet. The exit status has to
// agree in all three, and quiet output has to be empty, so a script can rely on the status alone.
TEST_F(CliTest, RadiusAuthAnswersAndExitStatuses) {
  struct Case {
    const char* user;
    const char* password;
    std::vector<std::string> extra;
    const char* input;  // challenge responses, one a line
    int exit;
    const char* response;  // the final answer's type, "" for none
    std::vector<const char*> summary;
  };
  // The environment supplies both the shared secret and the password, so standard input is left to
  // the challenges: gina's two lines answer two in a row, while carol without input leaves hers
  // open and exits with 1. For mute, one attempt of one second keeps the wait short.
  const Case cases[] = {
      {"alice", "alice-password", {}, "", 0, "Access-Accept", {"Reply-Message = Hello, alice"}},
      {"alice", "wrong", {}, "", 1, "Access-Reject", {"Access-Reject from 127.0.0.1:"}},
      {"frank",
       "frank-password",
       {},
       "",
       0,
       "Access-Accept",
       {"Framed-IP-Address = 10.1.2.3", "Session-Timeout = 3600",
        "Reply-Message = Welcome, frank"}},
      {"dave",
       "dave-password",
       {"--attribute", "Service-Type=Login-User", "--attribute=WISPr-Location-ID=lab"},
       "",
       0,
       "Access-Accept",
       {"service=Login-User location=lab"}},
      // An attribute the dictionary does not know is named, and the request goes without it.
      {"alice",
       "alice-password",
       {"--attribute", "No-Such-Attribute=1"},
       "",
       0,
       "Access-Accept",
       {"Left out of the request: No-Such-Attribute: ", "Reply-Message = Hello, alice"}},
      {"carol",
       "alice-password",
       {},
       "246810\n",
       0,
       "Access-Accept",
       {"Enter the code from your token", "Code accepted"}},
      // A challenge nobody answers ends the run as not accepted.
      {"carol", "alice-password", {}, "", 1, "Access-Challenge", {"Access-Challenge from"}},
      {"gina", "x", {}, "111\n222\n", 0, "Access-Accept", {"First code", "Both codes accepted"}},
      {"mute",
       "x",
       {"--timeout", "1", "--retries", "1"},
       "",
       2,
       "",
       {"No answer from 127.0.0.1:", "Diagnosis: "}},
      // A server that requires Message-Authenticator answers only with it.
      {"alice",
       "alice-password",
       {"--port", std::to_string(server->ports().strictAuth), "--message-auth"},
       "",
       0,
       "Access-Accept",
       {", Message-Authenticator verified\n", "Message-Authenticator = 0x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + std::string(" ") + c.input);
    std::vector<std::string> args = radiusArgs("auth");
    args.insert(args.end(), {"--user", c.user, "--password-env", "PASSWORD"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto variables = radiusSecret;
    variables["PASSWORD"] = c.password;
    const auto [summary, document] = both(args, variables, c.input);
    EXPECT_EQ(summary.exit, c.exit) << summary.out << summary.err;
    for (const char* text : c.summary) EXPECT_THAT(summary.out, HasSubstr(text));
    // The default "?" makes a missing member fail. For a run without an answer the member has to
    // be there and empty, and the next line asks for a diagnosis as well.
    EXPECT_EQ(document.value("response", "?"), c.response) << document.dump();
    if (*c.response == '\0') EXPECT_NE(document.value("diagnosis", ""), "");

    args.push_back("--quiet");
    const Ran quiet = cli(args, variables, c.input);
    EXPECT_EQ(quiet.exit, c.exit);
    EXPECT_EQ(quiet.out, "");
  }
}

// The features' log lines only under --verbose, on standard error.
TEST_F(CliTest, VerboseShowsTheLogOnStandardError) {
  std::vector<std::string> args = radiusArgs("auth");
  args.insert(args.end(), {"--user", "alice", "--password-env", "PASSWORD"});
  const std::map<std::string, std::string> variables = {{"RADIUS_SECRET", kSecret},
                                                        {"PASSWORD", "alice-password"}};
  // Both secrets come from variables, so no prompt is shown and standard error has to stay
  // completely empty.
  EXPECT_EQ(cli(args, variables).err, "");
  args.push_back("--verbose");
  const Ran verbose = cli(args, variables);
  EXPECT_EQ(verbose.exit, 0);
  EXPECT_THAT(verbose.err, HasSubstr("[Auth] host=127.0.0.1 port="));
  EXPECT_THAT(verbose.err, HasSubstr("\"Access-Accept\": replyMessage=\"Hello, alice\""));
}

TEST_F(CliTest, RadiusJsonHasTheReplyAttributesByName) {
  std::vector<std::string> args = radiusArgs("auth");
  args.insert(args.end(), {"--user", "frank", "--password-env", "PASSWORD", "--json"});
  auto variables = radiusSecret;
  variables["PASSWORD"] = "frank-password";
  const Ran ran = cli(args, variables);
  ASSERT_EQ(ran.exit, 0) << ran.err;
  const json::Json document = json::Json::parse(ran.out);
  std::map<std::string, std::string> attributes;
  for (const auto& a : document["attributes"]) attributes[a["name"]] = a["value"];
  EXPECT_EQ(attributes["Framed-IP-Address"], "10.1.2.3");
  // Octets are expected as hexadecimal text, and the bandwidth below as a decimal string rather
  // than a JSON number.
  EXPECT_EQ(attributes["Class"], "0x74616c76616e652d6c6162");
  EXPECT_EQ(attributes["WISPr-Bandwidth-Max-Down"], "1000000");
  EXPECT_EQ(document["replyMessage"], "Welcome, frank");
  EXPECT_EQ(document["attempts"], 1);
  EXPECT_EQ(document["messageAuthenticator"], "absent");
  EXPECT_GT(document["timeMs"].get<double>(), 0);
}

// The preset file's dictionaryFile, as the window's setting writes it: its
// names go out and come back by name; a file that does not load is named on
// standard error, and the built-in dictionary answers.
TEST_F(CliTest, RadiusAuthUsesThePresetFilesDictionary) {
  // In Tunnel-Type:1=VLAN the 1 is the tag and VLAN the name of a value. The server's dictionary
  // file knows both; the built-in one has no tags, so the same argument shows which dictionary was
  // used in each half of the test.
  std::vector<std::string> args = radiusArgs("auth");
  args.insert(args.end(), {"--user", "vera", "--password-env", "PASSWORD", "--attribute",
                           "Tunnel-Type:1=VLAN", "--json"});
  auto variables = radiusSecret;
  variables["PASSWORD"] = "vera-password";
  // vera's password is not among the fixture's secrets, so it joins them for the search at the
  // end.
  secrets.push_back("vera-password");

  testing::writeText(config, R"({"dictionaryFile": "/usr/share/freeradius/dictionary"})");
  Ran ran = cli(args, variables);
  ASSERT_EQ(ran.exit, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  json::Json document = json::Json::parse(ran.out);
  std::map<std::string, std::string> attributes;
  for (const auto& a : document["attributes"]) {
    attributes[a["vendor"].get<std::string>() + " " + a["name"].get<std::string>()] = a["value"];
  }
  EXPECT_EQ(attributes["Cisco Cisco-AVPair"], "shell:priv-lvl=15");
  EXPECT_EQ(attributes["Microsoft MS-CHAP-Domain"], "LAB");
  EXPECT_TRUE(document["leftOut"].empty()) << document["leftOut"].dump();

  const auto broken = home.path() / "dictionary.broken";
  testing::writeText(broken, "ATTRIBUTE\tGood\t240\tstring\nATTRIBUTE\tOdd\t241\tfloat\n");
  testing::writeText(config, json::Json{{"dictionaryFile", broken.string()}}.dump());
  ran = cli(args, variables);
  // A broken dictionary does not fail the run: the request goes out with the built-in names, and
  // the attribute it cannot encode is listed in `leftOut`.
  ASSERT_EQ(ran.exit, 0) << ran.err;
  EXPECT_THAT(ran.err,
              HasSubstr("talvane-cli: the dictionary file is not used: dictionary.broken:2:"));
  document = json::Json::parse(ran.out);
  ASSERT_EQ(document["leftOut"].size(), 1u) << "the built-in dictionary has no tags";
  EXPECT_EQ(document["leftOut"][0]["name"], "Tunnel-Type:1");
}

TEST_F(CliTest, SecretsComeFromThePresetTheEnvironmentOrThePrompt) {
  // Port 9 in "elsewhere" is not the lab server's, so success there shows that --port replaced it.
  // "strict" has messageAuth set, without which its port stays silent.
  importPresets({{"radius",
                  {{"lab",
                    {{"host", "127.0.0.1"},
                     {"port", radiusPort()},
                     {"secret", kSecret},
                     {"timeout", "5"},
                     {"retries", "1"}}},
                   {"elsewhere", {{"host", "127.0.0.1"}, {"port", 9}, {"secret", kSecret}}},
                   {"strict",
                    {{"host", "127.0.0.1"},
                     {"port", server->ports().strictAuth},
                     {"secret", kSecret},
                     {"timeout", "5"},
                     {"retries", "1"},
                     {"messageAuth", true}}}}}});
  // The preset file seals the secret.
  EXPECT_THAT(testing::readText(config), Not(HasSubstr(kSecret)));
  // No --secret-env among these, so unless a run adds it the shared secret can come from the
  // preset alone.
  const std::vector<std::string> alice = {"--user", "alice", "--password-env", "PASSWORD"};
  const std::map<std::string, std::string> password = {{"PASSWORD", "alice-password"}};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), alice.begin(), alice.end());
    return args;
  };

  EXPECT_EQ(cli(with({"radius", "auth", "--preset", "lab"}), password).exit, 0);
  // The preset's Message-Authenticator setting goes with it: the strict
  // client entry answers only such requests.
  EXPECT_EQ(cli(with({"radius", "auth", "--preset", "strict"}), password).exit, 0);
  // An option replaces the preset's setting.
  EXPECT_EQ(
      cli(with({"radius", "auth", "--preset", "elsewhere", "--port", std::to_string(radiusPort())}),
          password)
          .exit,
      0);
  // The variable the option names wins over the preset's secret.
  EXPECT_EQ(cli(with({"radius", "auth", "--preset", "lab", "--secret-env", "OTHER", "--retries",
                      "1", "--timeout", "1"}),
                {{"OTHER", "not-the-secret"}, {"PASSWORD", "alice-password"}})
                .exit,
            2);
  // Typed at the prompt: the shared secret, then the password.
  std::vector<std::string> args = {"radius", "auth", "--port", std::to_string(radiusPort()),
                                   "--user", "alice"};
  // Nothing on standard input: the first prompt meets the end of input, which counts as bad usage
  // (3) and not as an empty secret. The message names the shared secret, so that is the one asked
  // for first.
  const Ran prompted = cli(args, {}, "");
  EXPECT_EQ(prompted.exit, 3);
  EXPECT_THAT(prompted.err, HasSubstr("no input for Shared secret"));
  // One line per prompt, in the order the program asks; swapped, the two lines would make the
  // request fail.
  EXPECT_EQ(cli(args, {}, std::string(kSecret) + "\nalice-password\n").exit, 0);
}

// At a terminal the prompts turn the echo off: what is typed is not shown.
TEST_F(CliTest, APromptAtATerminalDoesNotEchoTheSecret) {
  int exit = -1;
  std::string shown;
  // Everything the terminal showed, prompts and summaries, the answers
  // typed after each prompt included.
  const auto all = [&](std::vector<std::pair<std::string, std::string>> answers, const char* user) {
    std::string everything;
    std::vector<std::string> args = {"radius", "auth", "--port",   std::to_string(radiusPort()),
                                     "--user", user,   "--config", config.string()};
    everything = typedAtTerminal(args, {{"HOME", home.path().string()}}, answers, exit);
    // This puts the terminal's text among the runs TearDown searches, and that search is what
    // proves the echo was off. The terminal mixes both streams, so the error part stays empty.
    runs.push_back({exit, everything, ""});
    return everything;
  };
  shown = all({{"Shared secret: ", kSecret}, {"Password: ", "alice-password"}}, "alice");
  EXPECT_EQ(exit, 0) << shown;
  EXPECT_THAT(shown, HasSubstr("Access-Accept from"));
  // A challenge's response is a secret too.
  shown = all({{"Shared secret: ", kSecret},
               {"Password: ", "x"},
               {"Enter the code from your token: ", "246810"}},
              "carol");
  EXPECT_EQ(exit, 0) << shown;
  EXPECT_THAT(shown, HasSubstr("Code accepted"));

  // Interrupted at the prompt: the program ends and the terminal echoes again.
  bool echoes = false;
  // No user is given and none is needed: the shared secret is asked for first, and the interrupt
  // key ends the run there.
  const std::vector<std::string> args = {
      "radius", "auth", "--port", std::to_string(radiusPort()), "--config", config.string()};
  typedAtTerminal(args, {{"HOME", home.path().string()}}, {{"Shared secret: ", "\x03"}}, exit,
                  &echoes);
  // -1 stands for an end by signal: the interrupt is not turned into an exit status of the
  // program's own. `echoes` started as false, so the check after it needs the terminal to have
  // been asked.
  EXPECT_EQ(exit, -1);
  EXPECT_TRUE(echoes);
}

TEST_F(CliTest, BadUsageAndConfigurationExitWithThree) {
  // cli() adds --config FILE to each case. The empty list thus reaches the program as an unknown
  // command "--config", whose message ends with the usage, and a lone "radius" as "radius
  // --config", which still contains the text looked for.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "usage: talvane-cli"},
      {{"radius"}, "unknown command: radius"},
      {{"radius", "accounting"}, "unknown command: radius accounting"},
      {{"nothing", "auth"}, "unknown command: nothing"},
      // No option takes a secret itself.
      {{"radius", "auth", "--secret", kSecret}, "unknown option --secret"},
      {{"radius", "auth", "--secret-env", "UNSET"},
       "environment variable UNSET (--secret-env) is not set"},
      {{"radius", "auth", "--port", "0", "--secret-env", "RADIUS_SECRET"},
       "--port must be a whole number from 1 to 65535"},
      {{"radius", "status", "--timeout", "0", "--secret-env", "RADIUS_SECRET"},
       "--timeout must be"},
      {{"radius", "auth", "--preset", "missing"}, "radius preset \"missing\" not found"},
      {{"radius", "auth", "--secret-env", "RADIUS_SECRET", "--attribute", "novalue",
        "--password-env", "RADIUS_SECRET"},
       "is not NAME=VALUE"},
      {{"radius", "auth", "--secret-env", "RADIUS_SECRET", "--password-env", "RADIUS_SECRET",
        "--count", "0"},
       "--count must be a whole number from 1 to 1000000"},
      {{"radius", "auth", "--secret-env", "RADIUS_SECRET", "--password-env", "RADIUS_SECRET",
        "--parallel", "257"},
       "--parallel must be"},
      {{"radius", "status", "stray"}, "unexpected argument stray"},
      {{"idp", "password", "--app-key-env", "RADIUS_SECRET"}, "no appliance host"},
      {{"ciam", "session", "--host", "127.0.0.1"}, "no user"},
      {{"presets", "export"}, "presets export takes one FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // RADIUS_SECRET is the only variable set besides the home's, so UNSET really is unset. Some
    // cases name it as the password too: the run is expected to end before a request, and its
    // value does not matter.
    const Ran ran = cli(c.args, radiusSecret);
    EXPECT_EQ(ran.exit, 3) << ran.out;
    EXPECT_THAT(ran.err, HasSubstr(c.error));
  }
  // Under --json the error is the document.
  const Ran asJson = cli(
      {"radius", "status", "--port", "0", "--secret-env", "RADIUS_SECRET", "--json"}, radiusSecret);
  EXPECT_EQ(asJson.exit, 3);
  // A caller that reads JSON has one place to look, so nothing goes to standard error. The
  // comparison below covers the whole document: a further member beside `error` would fail it.
  EXPECT_EQ(asJson.err, "");
  EXPECT_EQ(json::Json::parse(asJson.out),
            json::Json({{"error", "--port must be a whole number from 1 to 65535"}}));

  // --help comes first and is answered before any options are parsed, so the --config behind it
  // plays no part. The usage goes to standard output here, unlike for an empty command line.
  const Ran help = cli({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_THAT(help.out, HasSubstr("Exit status: 0 accepted"));
}

TEST_F(CliTest, RadiusStatusProbesTheServer) {
  // radiusPort() is the authentication port, and FreeRADIUS answers a Status-Server probe there
  // with Access-Accept, so `response` reads the same as after a login.
  const auto [reachable, document] = both(radiusArgs("status"), radiusSecret);
  EXPECT_EQ(reachable.exit, 0) << reachable.err;
  EXPECT_THAT(reachable.out, HasSubstr("Access-Accept from 127.0.0.1:"));
  EXPECT_EQ(document["reachable"], true);
  EXPECT_EQ(document["response"], "Access-Accept");

  // A wrong secret: the server drops the probe.
  std::vector<std::string> args = radiusArgs("status");
  args.insert(args.end(), {"--timeout", "1", "--retries", "1"});
  const auto [silent, silentDocument] = both(args, {{"RADIUS_SECRET", "not-the-secret"}});
  // The server's silence gives the status for no answer, 2, and not the one for a rejection: the
  // client cannot tell a wrong secret from an unreachable server and offers a diagnosis instead.
  EXPECT_EQ(silent.exit, 2);
  EXPECT_THAT(silent.out, HasSubstr("Diagnosis: "));
  EXPECT_EQ(silentDocument["reachable"], false);
}

// --blastradius adds the posture report; a server that answers requests
// without Message-Authenticator is exposed, and the check fails.
TEST_F(CliTest, RadiusStatusReportsTheBlastRadiusPosture) {
  // The verdicts are in the order of the report. Both servers get a warning in third place, yet
  // the strict one exits with 0: a warning alone does not fail the check, while "exposed" does.
  const struct {
    std::uint16_t port;
    int exit;
    std::vector<std::string> verdicts;
  } cases[] = {
      {server->ports().auth, 1, {"exposed", "ok", "warning", "ok"}},
      {server->ports().strictAuth, 0, {"ok", "ok", "warning", "ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    // Seconds enough for a loaded machine's answers; the strict entry's silence is waited out once.
    const auto [summary, document] =
        both({"radius", "status", "--port", std::to_string(c.port), "--secret-env", "RADIUS_SECRET",
              "--timeout", "5", "--retries", "1", "--blastradius"},
             radiusSecret);
    EXPECT_EQ(summary.exit, c.exit) << summary.out;
    EXPECT_THAT(summary.out, HasSubstr("BlastRADIUS posture of 127.0.0.1:"));
    // The summary is searched for the first verdict only, with the spaces around it so that "ok"
    // does not match inside a word; the document below is compared verdict by verdict.
    EXPECT_THAT(summary.out, HasSubstr("  " + c.verdicts.front() + " "));
    std::vector<std::string> verdicts;
    for (const auto& line : document["posture"]["lines"]) verdicts.push_back(line["verdict"]);
    EXPECT_EQ(verdicts, c.verdicts);
    EXPECT_EQ(document["reachable"], true);
  }
}

// radius coa and radius disconnect against the lab server's dynamic
// authorization listener: --port is the NAS's, the identifiers are options.
TEST_F(CliTest, RadiusCoaAndDisconnectAnswersAndExitStatuses) {
  ASSERT_NE(server->ports().coa, 0);
  struct Case {
    const char* action;
    std::vector<std::string> extra;
    int exit;
    const char* response;  // "" for none
    const char* errorCause;
    std::vector<const char*> summary;
  };
  // The server's Reply-Message repeats the attributes it received, so the first case shows that
  // each option arrived in its own attribute. With --retries 1 the diagnosis speaks of "1
  // attempt": the number counts attempts in all, not repeats after the first.
  const Case cases[] = {
      {"coa",
       {"--user", "alice", "--acct-session-id", "S-1", "--framed-ip", "10.1.2.3", "--nas-ip",
        "192.0.2.7", "--attribute", "Filter-Id=gold"},
       0,
       "CoA-ACK",
       "",
       {"CoA-ACK from 127.0.0.1:",
        "Reply-Message = CoA-Request user=[alice] session=[S-1] framed=[10.1.2.3] "
        "nas=[192.0.2.7] filter=[gold]"}},
      {"disconnect",
       {"--acct-session-id", "S-1", "--message-auth"},
       0,
       "Disconnect-ACK",
       "",
       {"Disconnect-ACK from 127.0.0.1:", "session=[S-1]"}},
      {"disconnect",
       {"--user", "gone"},
       1,
       "Disconnect-NAK",
       "Session Context Not Found (503)",
       {"Disconnect-NAK from", "Error-Cause = Session Context Not Found (503)\n"}},
      {"coa",
       {"--user", "mute", "--timeout", "1", "--retries", "1"},
       2,
       "",
       "",
       {"No answer from 127.0.0.1:",
        "Diagnosis: No answer after 1 attempt: is the NAS listening for dynamic authorization"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action + ::testing::PrintToString(c.extra));
    std::vector<std::string> args = {"radius",       c.action,
                                     "--host",       "127.0.0.1",
                                     "--port",       std::to_string(server->ports().coa),
                                     "--secret-env", "RADIUS_SECRET"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto [summary, document] = both(args, radiusSecret);
    EXPECT_EQ(summary.exit, c.exit) << summary.out << summary.err;
    for (const char* text : c.summary) EXPECT_THAT(summary.out, HasSubstr(text));
    EXPECT_EQ(document.value("response", "?"), c.response) << document.dump();
    EXPECT_EQ(document.value("errorCause", "?"), c.errorCause);
    // True for an ACK alone; a NAK is an answer as well, but exits with 1 and counts as not
    // acknowledged.
    EXPECT_EQ(document.value("acknowledged", false), c.exit == 0);
  }
  // Bad input is a usage error, before anything is sent.
  const Ran unidentified =
      cli({"radius", "disconnect", "--port", std::to_string(server->ports().coa), "--secret-env",
           "RADIUS_SECRET", "--attribute", "Filter-Id=gold"},
          radiusSecret);
  // Filter-Id says nothing about which session is meant, so it does not identify one by itself.
  EXPECT_EQ(unidentified.exit, 3);
  EXPECT_THAT(unidentified.err, HasSubstr("a session identifier is required"));

  // The preset file's dictionaryFile names the extra attributes, as for radius auth.
  testing::writeText(config, R"({"dictionaryFile": "/usr/share/freeradius/dictionary"})");
  const auto [named, namedDocument] =
      both({"radius", "coa", "--port", std::to_string(server->ports().coa), "--secret-env",
            "RADIUS_SECRET", "--user", "alice", "--attribute", "Tunnel-Type:1=VLAN"},
           radiusSecret);
  EXPECT_EQ(named.exit, 0) << named.out << named.err;
  EXPECT_EQ(named.err, "");
  EXPECT_TRUE(namedDocument["leftOut"].empty()) << namedDocument.dump();
}

TEST_F(CliTest, RadiusAuthMethods) {
  struct Case {
    const char* method;  // nullptr: the default
    const char* password;
    int exit;
    const char* response;
    const char* proof;  // the MS-CHAP2-Success check, "" when not MS-CHAPv2
  };
  // With MS-CHAPv2 the server proves in turn that it knows the password. The client checks that
  // proof on an accept, hence "matched"; a reject carries none, hence "absent".
  const Case cases[] = {
      {nullptr, "alice-password", 0, "Access-Accept", ""},
      {"pap", "wrong", 1, "Access-Reject", ""},
      {"chap", "alice-password", 0, "Access-Accept", ""},
      {"chap", "wrong", 1, "Access-Reject", ""},
      {"mschapv2", "alice-password", 0, "Access-Accept", "matched"},
      {"mschapv2", "wrong", 1, "Access-Reject", "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method ? c.method : "default") + " " + c.password);
    std::vector<std::string> args = radiusArgs("auth");
    args.insert(args.end(), {"--user", "alice", "--password-env", "PASSWORD"});
    if (c.method != nullptr) args.insert(args.end(), {"--method", c.method});
    auto variables = radiusSecret;
    variables["PASSWORD"] = c.password;
    const auto [summary, document] = both(args, variables);
    EXPECT_EQ(summary.exit, c.exit) << summary.out << summary.err;
    EXPECT_EQ(document.value("response", "?"), c.response);
    // The default "" lets the member be missing for the methods that have no such proof.
    EXPECT_EQ(document.value("authenticatorResponse", ""), c.proof);
    if (*c.proof != '\0') {
      EXPECT_THAT(summary.out,
                  HasSubstr(std::string("MS-CHAP2-Success authenticator response: ") + c.proof));
    }
  }
  // What the server saw: the CHAP and MS-CHAPv2 attributes, never a User-Password.
  const std::string log = server->log();
  // The server is shared by the suite, so its log may also hold requests of other tests; what can
  // be checked is that these attributes occur.
  EXPECT_THAT(log, HasSubstr("CHAP-Password = 0x"));
  EXPECT_THAT(log, HasSubstr("MS-CHAP2-Response = 0x"));
}

TEST_F(CliTest, RadiusAcctStartInterimAndStop) {
  struct Case {
    std::vector<std::string> extra;
    int exit;
    const char* response;  // "" for none
    std::vector<const char*> summary;
  };
  const std::string nas = "nas=192.0.2.10/talvane-cli";
  // The server's policy echoes what it received. Octet counts travel as two 32-bit attributes, the
  // high part first in the echo: 4294967301 is 4294967296 + 5 and arrives as 1:5, while 7 needs no
  // high part and arrives as :7. `nas` reads address/identifier, so --nas-id without --nas-ip
  // gives /edge-7, and without --nas-id the identifier is talvane-cli.
  const Case cases[] = {
      {{"start", "--user", "alice", "--acct-session-id", "CLI-1", "--nas-ip", "192.0.2.10"},
       0,
       "Accounting-Response",
       {"Start of session CLI-1\nAccounting-Response from 127.0.0.1:",
        "Reply-Message = Start session=CLI-1 user=alice nas=192.0.2.10/talvane-cli time= "}},
      {{"interim", "--user", "alice", "--acct-session-id", "CLI-1", "--nas-ip", "192.0.2.10",
        "--session-time", "60", "--input-octets", "4294967301", "--output-octets", "7"},
       0,
       "Accounting-Response",
       {"Interim-Update session=CLI-1 user=alice nas=192.0.2.10/talvane-cli time=60 in=1:5 "
        "out=:7 cause= "}},
      {{"stop", "--user", "alice", "--acct-session-id", "CLI-1", "--nas-id", "edge-7",
        "--session-time", "120", "--terminate-cause", "Idle-Timeout", "--attribute",
        "Service-Type=Framed-User", "--message-auth"},
       0,
       "Accounting-Response",
       {"Stop session=CLI-1 user=alice nas=/edge-7 time=120 in=:0 out=:0 cause=Idle-Timeout "
        "service=Framed-User",
        ", Message-Authenticator verified\n"}},
      {{"start", "--user", "mute", "--timeout", "1", "--retries", "1"},
       2,
       "",
       {"No answer from 127.0.0.1:",
        "Diagnosis: No answer after 1 attempt: the server may not take accounting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    std::vector<std::string> args = {"radius",       "acct",
                                     "--host",       "127.0.0.1",
                                     "--port",       std::to_string(server->ports().acct),
                                     "--secret-env", "RADIUS_SECRET"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto [summary, document] = both(args, radiusSecret);
    EXPECT_EQ(summary.exit, c.exit) << summary.out << summary.err;
    for (const char* text : c.summary) EXPECT_THAT(summary.out, HasSubstr(text));
    EXPECT_EQ(document.value("response", "?"), c.response) << document.dump();
    // Present in the unanswered case too, which names no session: the program then makes up an id.
    EXPECT_NE(document.value("acctSessionId", ""), "");
  }

  // A preset's accounting port is where the request goes without --port.
  importPresets(json::Json::parse(fmt::format(
      R"({{"radius": {{"lab": {{"host": "127.0.0.1", "port": {}, "secret": "{}", "acctPort": {}}}}}}})",
      radiusPort(), kSecret, server->ports().acct)));
  // Neither --port nor --secret-env: both come from the preset, whose `port` is the one for
  // authentication. `server` below has to show acctPort instead.
  const Ran preset = cli({"radius", "acct", "start", "--preset", "lab", "--json"});
  EXPECT_EQ(preset.exit, 0) << preset.out << preset.err;
  auto document = json::parse(preset.out);
  ASSERT_TRUE(document) << preset.out;
  EXPECT_EQ(document->value("server", ""), fmt::format("127.0.0.1:{}", server->ports().acct));
  EXPECT_THAT(document->value("acctSessionId", ""), ::testing::MatchesRegex("[0-9A-F]{16}"));
}

TEST_F(CliTest, RadiusAcctAndMethodUsageErrors) {
  const std::string port = std::to_string(server->ports().acct);
  // acct takes exactly one word after it, so none, an unknown one and two at once end in the same
  // message, while status takes none and calls "start" unexpected. 18446744073709551615 is 2^64 -
  // 1, the most that two 32-bit counters hold together.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"radius", "acct", "--port", port}, "radius acct takes one of start, interim and stop"},
      {{"radius", "acct", "begin", "--port", port},
       "radius acct takes one of start, interim and stop"},
      {{"radius", "acct", "start", "stop", "--port", port},
       "radius acct takes one of start, interim and stop"},
      {{"radius", "acct", "start", "--port", port, "--nas-ip", "nas.lab"},
       "NAS-IP-Address must be an IPv4 address such as 192.0.2.1: \"nas.lab\""},
      {{"radius", "acct", "stop", "--port", port, "--input-octets", "lots"},
       "the input octets must be a whole number from 0 to 18446744073709551615: \"lots\""},
      {{"radius", "acct", "start", "--port", port, "--password-env", "P"},
       "unknown option --password-env"},
      {{"radius", "auth", "--port", port, "--method", "md5", "--password-env", "RADIUS_SECRET"},
       "--method \"md5\" is not one of pap, chap and mschapv2"},
      {{"radius", "status", "start", "--port", port}, "unexpected argument start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // Supplied so that the error under test comes up rather than a prompt for the shared secret.
    args.insert(args.end(), {"--secret-env", "RADIUS_SECRET"});
    const Ran ran = cli(args, radiusSecret);
    EXPECT_EQ(ran.exit, 3) << ran.out;
    EXPECT_THAT(ran.err, HasSubstr(c.error));
  }
}

TEST_F(CliTest, RadiusLoadCountsEveryAnswer) {
  struct Case {
    const char* user;
    const char* password;
    const char* count;
    const char* parallel;
    int exit;
    const char* answer;  // the answers' type, "" when none came
  };
  // Each case has one outcome for all its requests, so the counts can be checked exactly: accepted
  // exits with 0, rejected with 1, unanswered with 2.
  const Case cases[] = {
      {"alice", "alice-password", "200", "8", 0, "Access-Accept"},
      {"alice", "wrong", "20", "4", 1, "Access-Reject"},
      // More at a time than requests: as many as there are requests.
      {"alice", "alice-password", "3", "16", 0, "Access-Accept"},
      {"mute", "x", "3", "3", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.count);
    std::vector<std::string> args = radiusArgs("auth");
    // Short only where no answer comes: a loaded machine may take a while to answer.
    const char* timeout = *c.answer != '\0' ? "10" : "1";
    args.insert(args.end(), {"--user", c.user, "--password-env", "PASSWORD", "--count", c.count,
                             "--parallel", c.parallel, "--timeout", timeout, "--retries", "1"});
    auto variables = radiusSecret;
    variables["PASSWORD"] = c.password;
    const auto [summary, document] = both(args, variables);
    EXPECT_EQ(summary.exit, c.exit) << summary.err;
    EXPECT_THAT(summary.out, HasSubstr("latency ms: p50 "));
    const auto count = std::stoll(c.count);
    EXPECT_EQ(document["sent"], count);
    // The number really at work: of 3 requests and --parallel 16 it is 3.
    EXPECT_EQ(document["parallel"], std::min(count, std::stoll(c.parallel)));
    if (*c.answer != '\0') {
      EXPECT_EQ(document["answers"][c.answer], count) << document.dump();
      EXPECT_EQ(document["unanswered"], 0);
      const auto& l = document["latencyMs"];
      // Timings differ from run to run, so the test checks their order and not their values.
      EXPECT_LE(l["p50"].get<double>(), l["p90"].get<double>());
      EXPECT_LE(l["p99"].get<double>(), l["max"].get<double>());
      EXPECT_GT(document["ratePerS"].get<double>(), 0);
    } else {
      EXPECT_EQ(document["unanswered"], count);
      EXPECT_THAT(document["error"].get<std::string>(), HasSubstr("timed out"));
    }
  }
}

// No request starts once the time limit has passed: a load of silent
// requests, one at a time, ends after the first one's time-out.
TEST_F(CliTest, RadiusLoadStopsAtItsTimeLimit) {
  // Without the limit, 100 silent requests of one second each would take 100 s and run into the 60
  // s after which runCli stops the program.
  std::vector<std::string> args = radiusArgs("auth");
  args.insert(args.end(),
              {"--user", "mute", "--password-env", "RADIUS_SECRET", "--count", "100", "--parallel",
               "1", "--timeout", "1", "--retries", "1", "--time-limit", "1", "--json"});
  const Ran ran = cli(args, radiusSecret);
  EXPECT_EQ(ran.exit, 2);
  const json::Json document = json::Json::parse(ran.out);
  EXPECT_EQ(document["timeLimitReached"], true);
  // `requests` is the number asked for, `sent` the number started before the limit.
  EXPECT_EQ(document["requests"], 100);
  // A second request may still start when the first time-out comes just before the limit.
  EXPECT_LE(document["sent"].get<int>(), 2);
  EXPECT_EQ(document["unanswered"], document["sent"]);
}

// The appliance's seven requests, secrets from variables the options name.
class CliIdpTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    secrets.insert(secrets.end(), {testkit::kFakeAppKey, kPassword, kPin, kOtp});
    // The TALVANE_ variables lead the program to the fake's port and its CA, so --host can stay a
    // plain address. The private CA test leaves them out and passes only the key.
    variables = {{"APP_KEY", testkit::kFakeAppKey},
                 {"PASSWORD", kPassword},
                 {"PIN", kPin},
                 {"OTP", kOtp},
                 {"TALVANE_AUTOMATION", "1"},
                 {"TALVANE_TEST_IDP_PORT", std::to_string(fake.port())},
                 {"TALVANE_TEST_IDP_CA", fake.caFile()}};
  }
  std::vector<std::string> idpArgs(const std::string& action) const {
    return {"idp",           action,    "--host",   "127.0.0.1",
            "--realm",       "corp",    "--app-id", testkit::kFakeAppID,
            "--app-key-env", "APP_KEY", "--user",   "alice",
            "--timeout",     "5"};
  }

  static constexpr const char* kPassword = "Pa55-w0rd!cli";
  static constexpr const char* kPin = "86420975";
  static constexpr const char* kOtp = "13579924";
  // Started anew for each test, since gtest builds a fixture per test; scripts and counts do not
  // carry over.
  testkit::FakeAppliance fake{testkit::kFakeAppID, testkit::kFakeAppKey};
  std::map<std::string, std::string> variables;
};

TEST_F(CliIdpTest, EachOperationReachesItsEndpoint) {
  // Four of the operations share one path, so `sent` tells them apart by what the body has to
  // contain. The two that only read have the user in the path and no body to look for.
  const struct {
    const char* action;
    std::vector<std::string> secret;
    const char* path;
    const char* sent;  // in the request's body; "" for none
  } cases[] = {
      {"user", {}, "/corp/api/v1/auth", "\"type\":\"user_id\""},
      {"password", {"--password-env", "PASSWORD"}, "/corp/api/v1/auth", kPassword},
      {"pin", {"--pin-env", "PIN"}, "/corp/api/v1/auth", kPin},
      {"otp", {"--otp-env", "OTP"}, "/corp/api/v1/otp/validate", kOtp},
      {"yubikey", {"--otp-env", "OTP"}, "/corp/api/v1/auth", kOtp},
      {"factors", {}, "/corp/api/v1/users/alice/factors", ""},
      {"profile", {}, "/corp/api/v1/users/alice", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    std::vector<std::string> args = idpArgs(c.action);
    args.insert(args.end(), c.secret.begin(), c.secret.end());
    const std::size_t before = fake.count();
    const auto [summary, document] = both(args, variables);
    EXPECT_EQ(summary.exit, 0) << summary.out << summary.err;
    EXPECT_THAT(summary.out, HasSubstr("(HTTP 200 from https://127.0.0.1:"));
    EXPECT_EQ(document["status"], 200);
    // Two requests, one for each run in both(). An ASSERT, because last() below would otherwise
    // return a request of another case.
    ASSERT_EQ(fake.count(), before + 2);
    const auto received = fake.last();
    EXPECT_EQ(received.path, c.path);
    EXPECT_THAT(received.problems, ::testing::IsEmpty());
    if (*c.sent != '\0') EXPECT_THAT(received.body, HasSubstr(c.sent));
  }
}

// A private CA: the appliance's address with its port in --host, its CA in
// --ca-file (or the preset's), no test transport.
TEST_F(CliIdpTest, APrivateCaFileIsTrusted) {
  const std::map<std::string, std::string> plain = {{"APP_KEY", testkit::kFakeAppKey}};
  std::vector<std::string> args = idpArgs("user");
  args.insert(args.end(), {"--host", "127.0.0.1:" + std::to_string(fake.port())});
  const Ran untrusted = cli(args, plain);
  // A certificate that is not trusted ends the connection before any HTTP answer, so this is
  // status 2 and not an error answer.
  EXPECT_EQ(untrusted.exit, 2) << untrusted.out;
  EXPECT_THAT(untrusted.out, HasSubstr("No answer from "));

  args.insert(args.end(), {"--ca-file", fake.caFile()});
  const auto [trusted, document] = both(args, plain);
  EXPECT_EQ(trusted.exit, 0) << trusted.out << trusted.err;
  EXPECT_EQ(document["status"], 200);

  // Now the address, key and CA all come from the preset; the run below gets no variables at all
  // beyond the home's.
  importPresets({{"idp",
                  {{"private",
                    {{"host", "127.0.0.1:" + std::to_string(fake.port())},
                     {"realm", "corp"},
                     {"appId", testkit::kFakeAppID},
                     {"appKey", testkit::kFakeAppKey},
                     {"caFile", fake.caFile()}}}}}});
  const Ran preset = cli({"idp", "user", "--preset", "private", "--user", "alice"});
  EXPECT_EQ(preset.exit, 0) << preset.out << preset.err;
}

TEST_F(CliIdpTest, ErrorAnswersAndSilenceHaveTheirExitStatuses) {
  // Chooses the answer by user: mallory gets HTTP 200 with the status "failure", any other user a
  // 401. The name is looked for in body and path, as operations differ in where they put it.
  fake.setScript([](const testkit::Received& r) {
    testkit::Reply reply;
    if (r.body.find("mallory") != std::string::npos ||
        r.path.find("mallory") != std::string::npos) {
      reply.body = R"({"status":"failure","message":"wrong password"})";
    } else {
      reply.status = 401;
      reply.body = R"({"status":"error","message":"bad signature"})";
    }
    return reply;
  });
  std::vector<std::string> args = idpArgs("password");
  args.insert(args.end(), {"--password-env", "PASSWORD", "--user", "mallory"});
  const auto [failure, failureDocument] = both(args, variables);
  // HTTP 200 does not make it a success: the status inside the answer decides, and a failed login
  // exits with 1.
  EXPECT_EQ(failure.exit, 1);
  EXPECT_THAT(failure.out, HasSubstr("failure (HTTP 200"));
  EXPECT_EQ(failureDocument["answer"]["message"], "wrong password");

  args = idpArgs("password");
  args.insert(args.end(), {"--password-env", "PASSWORD"});
  const auto [refused, refusedDocument] = both(args, variables);
  EXPECT_EQ(refused.exit, 1);
  EXPECT_THAT(refused.out, HasSubstr("HTTP 401 from "));
  EXPECT_EQ(refusedDocument["status"], 401);

  auto elsewhere = variables;
  {
    // Lives just long enough to get a port. Once the block ends the fake is gone, so the run below
    // finds nobody listening there.
    testkit::FakeAppliance gone{testkit::kFakeAppID, testkit::kFakeAppKey};
    elsewhere["TALVANE_TEST_IDP_PORT"] = std::to_string(gone.port());
  }
  const auto [silent, silentDocument] = both(args, elsewhere);
  EXPECT_EQ(silent.exit, 2);
  EXPECT_THAT(silent.out, HasSubstr("No answer from "));
  EXPECT_EQ(silentDocument["status"], 0);
}

// The CIAM service's liveness and sessions, from a preset or from options.
class CliCiamTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The token is issued by the service and never typed, yet no output may show it either.
    secrets.insert(secrets.end(), {fake.clientSecret, fake.token, "ciam-pa55"});
  }
  std::vector<std::string> ciamArgs(const std::string& action, int port) const {
    std::vector<std::string> args = {
        "ciam",     action,      "--host",      "http://127.0.0.1", "--port", std::to_string(port),
        "--tenant", fake.tenant, "--workspace", fake.workspace};
    if (action != "alive") {
      args.insert(args.end(), {"--client-id", fake.clientId, "--client-secret-env", "CLIENT_SECRET",
                               "--user", "alice"});
    }
    if (action == "password") args.insert(args.end(), {"--password-env", "PASSWORD"});
    return args;
  }
  static int closedPort() {
    // Gone when the function returns, which leaves a port number that nobody is listening on.
    ciam::testing::FakeCiam gone;
    return gone.port();
  }

  // Has to stay ahead of `variables`, whose initialiser copies its client secret.
  ciam::testing::FakeCiam fake;
  std::map<std::string, std::string> variables = {{"CLIENT_SECRET", fake.clientSecret},
                                                  {"PASSWORD", "ciam-pa55"}};
};

TEST_F(CliCiamTest, OperationsAndTheirExitStatuses) {
  // An answer of 503 exits with 1 and a closed port with 2, so a monitor can tell a sick service
  // from an unreachable one.
  const struct {
    const char* action;
    bool closed;      // the service's port has nobody listening
    int aliveStatus;  // the fake's liveness answer
    int exit;
    const char* summary;
  } cases[] = {
      {"alive", false, 200, 0, "200 OK"},
      {"alive", false, 503, 1, "503 Service Unavailable"},
      {"alive", true, 200, 2, "No answer: "},
      {"session", false, 200, 0, "201 Created"},
      {"session", true, 200, 2, "No answer: token request failed"},
      {"password", false, 200, 0, "\"accepted\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.aliveStatus));
    fake.alive.status = c.aliveStatus;
    const auto [summary, document] =
        both(ciamArgs(c.action, c.closed ? closedPort() : fake.port()), variables);
    EXPECT_EQ(summary.exit, c.exit) << summary.out << summary.err;
    EXPECT_THAT(summary.out, HasSubstr(c.summary));
    // Integer division takes any 2xx as success: 200 / 100 and 201 / 100 are both 2.
    if (c.exit == 0) EXPECT_EQ(document["status"].get<int>() / 100, 2) << document.dump();
  }
  const int passwordSubmissions = fake.count("/password");
  // The one password case, run twice by both(). The session cases must not submit a password.
  EXPECT_EQ(passwordSubmissions, 2);
}

// The fake's refusal quotes the form it got, the client secret with it: the
// given secret is masked wherever the answer would show it.
TEST_F(CliCiamTest, AnErrorAnswerEchoingTheSecretShowsItMasked) {
  auto wrong = variables;
  wrong["CLIENT_SECRET"] = "not-the-client-secret";
  // The text that is really sent has to be on the list; the fixture knows only the right secret.
  secrets.push_back("not-the-client-secret");
  const auto [summary, document] = both(ciamArgs("session", fake.port()), wrong);
  EXPECT_EQ(summary.exit, 1);
  EXPECT_THAT(summary.out, HasSubstr("Error answer: token request returned 400"));
  // The & shows that only the secret's own text was replaced and the rest of the form is left
  // readable.
  EXPECT_THAT(summary.out, HasSubstr("client_secret=********&"));
  EXPECT_THAT(document["error"].get<std::string>(), HasSubstr("client_secret=********&"));
}

TEST_F(CliCiamTest, AnHttpsServiceIsTrustedThroughItsCaFile) {
  ciam::testing::TestCertificates certificates;
  ciam::testing::FakeCiam secure(&certificates);
  std::vector<std::string> args = {
      "ciam", "alive", "--host", "https://127.0.0.1", "--port", std::to_string(secure.port())};
  const Ran untrusted = cli(args);
  EXPECT_EQ(untrusted.exit, 2) << untrusted.out;
  args.insert(args.end(), {"--ca-file", certificates.caFile()});
  const auto [trusted, document] = both(args);
  EXPECT_EQ(trusted.exit, 0) << trusted.out << trusted.err;
  EXPECT_EQ(document["status"], 200);
}

TEST_F(CliCiamTest, APresetNamesTheService) {
  importPresets({{"ciam",
                  {{"fake",
                    {{"host", "http://127.0.0.1"},
                     {"port", fake.port()},
                     {"tenant", fake.tenant},
                     {"workspace", fake.workspace},
                     {"clientId", fake.clientId},
                     {"clientSecret", fake.clientSecret}}}}}});
  EXPECT_EQ(cli({"ciam", "alive", "--preset", "fake"}).exit, 0);
  const auto [summary, document] = both({"ciam", "session", "--preset", "fake", "--user", "alice"});
  EXPECT_EQ(summary.exit, 0) << summary.err;
  EXPECT_EQ(document["sessionId"], "s-1");
}

TEST_F(CliTest, PresetsListExportAndImport) {
  const Ran empty = cli({"presets", "list"});
  EXPECT_EQ(empty.exit, 0);
  EXPECT_THAT(empty.out, HasSubstr("no presets in "));

  importPresets(
      {{"radius", {{"lab", {{"host", "127.0.0.1"}, {"port", 1812}, {"secret", kSecret}}}}},
       {"idp", {{"corp", {{"host", "idp.example"}, {"appKey", "idp-app-key-9z"}}}}}});
  secrets.push_back("idp-app-key-9z");
  const auto [listed, document] = both({"presets", "list"});
  EXPECT_EQ(listed.exit, 0);
  EXPECT_THAT(listed.out, HasSubstr("radius  lab  127.0.0.1:1812"));
  // The type is padded so that the names line up: "idp" gets five spaces where "radius" gets two.
  EXPECT_THAT(listed.out, HasSubstr("idp     corp  idp.example"));
  EXPECT_EQ(document["radius"], json::Json::array({"lab"}));
  EXPECT_EQ(document["idp"], json::Json::array({"corp"}));

  // The export holds the secrets in clear: a new file of the user's alone.
  const auto exported = home.path() / "export.json";
  EXPECT_EQ(cli({"presets", "export", exported.string()}).exit, 0);
  // The file may hold the secret, the output of the command may not: TearDown looks at the latter.
  EXPECT_THAT(testing::readText(exported), HasSubstr(kSecret));
  struct stat info {};
  ASSERT_EQ(::stat(exported.c_str(), &info), 0);
  // Owner read and write only; 0777 cuts off the file-type bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const Ran again = cli({"presets", "export", exported.string()});
  EXPECT_EQ(again.exit, 3);
  EXPECT_THAT(again.err, HasSubstr("exists: give --force"));
  EXPECT_EQ(cli({"presets", "export", "--force", exported.string()}).exit, 0);
  // Not through a symbolic link, even under --force: the file it leads to stays.
  const auto target = home.path() / "elsewhere.txt";
  testing::writeText(target, "kept");
  std::filesystem::create_symlink(target, home.path() / "link.json");
  // --force allows replacing a file, not following a link; writing through it would overwrite a
  // file the user never named.
  EXPECT_EQ(cli({"presets", "export", "--force", (home.path() / "link.json").string()}).exit, 3);
  EXPECT_EQ(testing::readText(target), "kept");
  // Without secrets: the presets as they are, every secret member empty.
  const auto shared = home.path() / "shared.json";
  EXPECT_EQ(cli({"presets", "export", "--without-secrets", shared.string()}).exit, 0);
  const json::Json sharedPresets = json::Json::parse(testing::readText(shared));
  // The member stays, with an empty value, so the file keeps the shape of a preset.
  EXPECT_EQ(sharedPresets["radius"]["lab"]["secret"], "");
  EXPECT_EQ(sharedPresets["radius"]["lab"]["host"], "127.0.0.1");
  EXPECT_EQ(sharedPresets["idp"]["corp"]["appKey"], "");
  EXPECT_EQ(sharedPresets["idp"]["corp"]["host"], "idp.example");

  const auto damaged = home.path() / "damaged.json";
  // Cut off inside the array, so it is not valid JSON. This file and a missing one both end as bad
  // usage or configuration, 3.
  testing::writeText(damaged, "{\"radius\": [");
  EXPECT_EQ(cli({"presets", "import", damaged.string()}).exit, 3);
  EXPECT_EQ(cli({"presets", "import", (home.path() / "absent.json").string()}).exit, 3);
}

}  // namespace
}  // namespace talvane
