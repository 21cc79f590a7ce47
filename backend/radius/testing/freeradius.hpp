// A FreeRADIUS server (Debian `freeradius`) run by the tests themselves: its
// own configuration folder in a temporary directory, loopback ports chosen
// free, started in the foreground (as root: with privileges dropped to
// nobody) and stopped by its process id. Nothing of the system's
// configuration is used or changed. Under wine the tests use lab servers that
// scripts/wine-tests.sh runs beside them on Linux.
#pragma once

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"

namespace talvane::testing {

// A lab server's sections, the one policy of every test that talks to
// FreeRADIUS: the C++ tests, the benchmark, and the interface tests
// (talvane-radius-testkit freeradius --lab-policy):
//   alice  "alice-password" by PAP, CHAP or MS-CHAPv2: accepted with the Reply-Message
//          "Hello, alice";
//   carol  one challenge round: "Enter the code from your token" with the
//          State 0x6361726f6c2d31; the answer "246810" is accepted with
//          "Code accepted", the answer "no-answer" is never answered;
//   dave   "dave-password": accepted with the Reply-Message
//          "service=%{Service-Type} location=%{WISPr-Location-ID}" filled in
//          with what the request carried;
//   erin   "correct horse battery staple, twice", a password of three
//          16-octet blocks: accepted without a Reply-Message;
//   frank  "frank-password": accepted with Framed-IP-Address 10.1.2.3,
//          Session-Timeout 3600, Class "talvane-lab" (octets),
//          WISPr-Bandwidth-Max-Down 1000000 and "Welcome, frank";
//   gina   two challenge rounds: "First code" (answer 111), then
//          "Second code" (answer 222), then accepted with "Both codes accepted";
//   mute   never answered;
//   vera   "vera-password": accepted with the vendor attributes Cisco-AVPair
//          "shell:priv-lvl=15", MS-CHAP-Domain "LAB" and WiMAX-Release "5.0"
//          (inside the WiMAX-Capability TLV), Tunnel-Type:1 VLAN and
//          "Welcome, vera";
//   echo*  any name beginning with "echo", password " spaced password "
//          (spaces kept): accepted with the Reply-Message
//          "user=[User-Name] nas=[NAS-Identifier] service=[Service-Type]
//          state=[State]" of the request.
// Accounting-Requests are answered with a Reply-Message that echoes what the
// server read: "<Acct-Status-Type> session=[Acct-Session-Id] user=[User-Name]
// nas=[NAS-IP-Address]/[NAS-Identifier] time=[Acct-Session-Time]
// in=[Acct-Input-Gigawords]:[Acct-Input-Octets] out=... cause=[Acct-Terminate-Cause]
// service=[Service-Type]" (without the brackets), except those of mute, never answered.
// A wrong password is rejected with "Access denied" and no other attribute.
// Answers carry a Message-Authenticator when the request did.
inline constexpr const char* kLabPolicy = R"(
authorize {
  if (&User-Name == "alice") {
    update control {
      &Cleartext-Password := "alice-password"
    }
    update reply {
      &Reply-Message := "Hello, alice"
    }
  }
  elsif (&User-Name == "carol") {
    if (!&State) {
      update reply {
        &State := 0x6361726f6c2d31
        &Reply-Message := "Enter the code from your token"
      }
      update control {
        &Response-Packet-Type := Access-Challenge
      }
      handled
    }
    if (&State != 0x6361726f6c2d31) {
      reject
    }
    if (&User-Password == "no-answer") {
      update control {
        &Response-Packet-Type := Do-Not-Respond
      }
      handled
    }
    update control {
      &Cleartext-Password := "246810"
    }
    update reply {
      &Reply-Message := "Code accepted"
    }
  }
  elsif (&User-Name == "dave") {
    update control {
      &Cleartext-Password := "dave-password"
    }
    update reply {
      &Reply-Message := "service=%{Service-Type} location=%{WISPr-Location-ID}"
    }
  }
  elsif (&User-Name == "erin") {
    update control {
      &Cleartext-Password := "correct horse battery staple, twice"
    }
  }
  elsif (&User-Name == "frank") {
    update control {
      &Cleartext-Password := "frank-password"
    }
    update reply {
      &Framed-IP-Address := 10.1.2.3
      &Session-Timeout := 3600
      &Class := 0x74616c76616e652d6c6162
      &WISPr-Bandwidth-Max-Down := 1000000
      &Reply-Message := "Welcome, frank"
    }
  }
  elsif (&User-Name == "vera") {
    update control {
      &Cleartext-Password := "vera-password"
    }
    update reply {
      &Cisco-AVPair := "shell:priv-lvl=15"
      &MS-CHAP-Domain := "LAB"
      &WiMAX-Release := "5.0"
      &Tunnel-Type:1 := VLAN
      &Reply-Message := "Welcome, vera"
    }
  }
  elsif (&User-Name == "gina") {
    if (!&State) {
      update reply {
        &State := 0x67696e612d31
        &Reply-Message := "First code"
      }
      update control {
        &Response-Packet-Type := Access-Challenge
      }
      handled
    }
    if (&State == 0x67696e612d31) {
      if (&User-Password != "111") {
        reject
      }
      update reply {
        &State := 0x67696e612d32
        &Reply-Message := "Second code"
      }
      update control {
        &Response-Packet-Type := Access-Challenge
      }
      handled
    }
    if (&State != 0x67696e612d32) {
      reject
    }
    update control {
      &Cleartext-Password := "222"
    }
    update reply {
      &Reply-Message := "Both codes accepted"
    }
  }
  elsif (&User-Name == "mute") {
    update control {
      &Response-Packet-Type := Do-Not-Respond
    }
    handled
  }
  elsif (&User-Name =~ /^echo/) {
    update control {
      &Cleartext-Password := " spaced password "
    }
    update reply {
      &Reply-Message := "user=[%{User-Name}] nas=[%{NAS-Identifier}] service=[%{Service-Type}] state=[%{State}]"
    }
  }
  chap
  mschap
  pap
}
authenticate {
  Auth-Type PAP {
    pap
  }
  Auth-Type CHAP {
    chap
  }
  Auth-Type MS-CHAP {
    mschap
  }
}
preacct {
}
accounting {
  if (&User-Name == "mute") {
    reject
  }
  update reply {
    &Reply-Message := "%{Acct-Status-Type} session=%{Acct-Session-Id} user=%{User-Name} nas=%{NAS-IP-Address}/%{NAS-Identifier} time=%{Acct-Session-Time} in=%{Acct-Input-Gigawords}:%{Acct-Input-Octets} out=%{Acct-Output-Gigawords}:%{Acct-Output-Octets} cause=%{Acct-Terminate-Cause} service=%{Service-Type}"
  }
  if (&request:Message-Authenticator) {
    update reply {
      &Message-Authenticator := 0x00
    }
  }
  ok
}
post-auth {
  if (&request:Message-Authenticator) {
    update reply {
      &Message-Authenticator := 0x00
    }
  }
  Post-Auth-Type REJECT {
    update {
      &reply: !* ANY
    }
    update reply {
      &Reply-Message := "Access denied"
    }
    if (&request:Message-Authenticator) {
      update reply {
        &Message-Authenticator := 0x00
      }
    }
  }
}
)";

// A dynamic authorization policy (recv-coa handles CoA-Request and
// Disconnect-Request alike in FreeRADIUS 3.2), for Options::coaSections:
//   gone   refused: a NAK with Error-Cause Session-Context-Not-Found (503);
//   mute   never answered;
//   anyone else acknowledged with the Reply-Message
//          "<request type> user=[User-Name] session=[Acct-Session-Id]
//          framed=[Framed-IP-Address] nas=[NAS-IP-Address] filter=[Filter-Id]"
//          of the request.
// Its answers carry no Message-Authenticator: FreeRADIUS 3.2.1 signs those of
// CoA and Disconnect answers over a zeroed authenticator, which its own
// radclient refuses as RFC 5176 clients do.
inline constexpr const char* kLabCoaPolicy = R"(
recv-coa {
  if (&User-Name == "gone") {
    update reply {
      &Error-Cause := Session-Context-Not-Found
    }
    reject
  }
  if (&User-Name == "mute") {
    update control {
      &Response-Packet-Type := Do-Not-Respond
    }
    handled
  }
  update reply {
    &Reply-Message := "%{Packet-Type} user=[%{User-Name}] session=[%{Acct-Session-Id}] framed=[%{Framed-IP-Address}] nas=[%{NAS-IP-Address}] filter=[%{Filter-Id}]"
  }
  ok
}
send-coa {
  ok
}
)";

// Under wine the server is a lab server that scripts/wine-tests.sh started
// beside the tests, named in TALVANE_FREERADIUS (TALVANE_FREERADIUS_NO_STATUS
// for the one that ignores Status-Server) as "SECRET AUTH ACCT STRICT LOG":
// its secret, ports and the Windows path of its debug log.
class FreeRadiusServer {
 public:
  struct Ports {
    std::uint16_t auth = 0;
    std::uint16_t acct = 0;
    // Authentication for a client entry that requires Message-Authenticator.
    std::uint16_t strictAuth = 0;
    // Dynamic authorization (RFC 5176), with Options::coaSections only.
    std::uint16_t coa = 0;
  };

  struct Options {
    // Answer Status-Server requests (RFC 5997) on the authentication ports.
    bool statusServer = true;
    // Debug mode (-X), whose log (about 1.3 KB per request) tests read;
    // without it the server runs as in production, logging only start-up
    // and errors.
    bool debugLog = true;
    // When not empty, a dynamic authorization listener on ports().coa whose
    // virtual server has these sections (recv-coa { ... } send-coa { ... }).
    std::string coaSections;
  };

  // Starts a server whose clients on 127.0.0.1 share `secret` and whose
  // virtual server "default" has the given sections (authorize { ... } ...).
  static Result<std::unique_ptr<FreeRadiusServer>> start(const std::string& secret,
                                                         const std::string& sections) {
    return start(secret, sections, Options{});
  }
#ifdef _WIN32
  static Result<std::unique_ptr<FreeRadiusServer>> start(const std::string& secret,
                                                         const std::string& sections,
                                                         const Options& options) {
    // They have no dynamic authorization listener: ports().coa stays 0.
    if (sections != kLabPolicy || !options.debugLog) {
      return fail("under wine only the lab servers beside the tests answer, with their debug log");
    }
    const char* variable =
        options.statusServer ? "TALVANE_FREERADIUS" : "TALVANE_FREERADIUS_NO_STATUS";
    const char* described = std::getenv(variable);
    if (described == nullptr) {
      return fail(std::string(variable) + " is not set: run the tests with scripts/wine-tests.sh");
    }
    std::unique_ptr<FreeRadiusServer> server(new FreeRadiusServer());
    std::istringstream fields(described);
    std::string serverSecret, logFile;
    fields >> serverSecret >> server->ports_.auth >> server->ports_.acct >>
        server->ports_.strictAuth;
    std::getline(fields >> std::ws, logFile);
    server->logFile_ = logFile;
    if (!fields && !fields.eof()) return fail(std::string(variable) + " is malformed");
    if (serverSecret != secret) return fail("the lab server beside the tests has another secret");
    return server;
  }
#else
  static Result<std::unique_ptr<FreeRadiusServer>> start(const std::string& secret,
                                                         const std::string& sections,
                                                         const Options& options) {
    const std::string binary = findBinary();
    if (binary.empty()) return fail("freeradius not installed (Debian package freeradius)");
    std::string lastLog;
    for (int attempt = 0; attempt < 3; ++attempt) {  // another process may take a port first
      std::unique_ptr<FreeRadiusServer> server(new FreeRadiusServer());
      if (auto status = server->launch(binary, secret, sections, options))
        return server;
      else
        lastLog = status.error().text();
    }
    return fail("freeradius did not start:\n" + lastLog);
  }

  ~FreeRadiusServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!waitFor(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
#endif

  FreeRadiusServer(const FreeRadiusServer&) = delete;
  FreeRadiusServer& operator=(const FreeRadiusServer&) = delete;

  const Ports& ports() const { return ports_; }

  // The server's output so far: its debug log unless started without one.
  std::string log() const {
    std::ifstream in(logFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  const std::filesystem::path& logFile() const { return logFile_; }

 private:
  FreeRadiusServer() = default;

#ifndef _WIN32
  static std::string findBinary() {
    for (const char* candidate : {"/usr/sbin/freeradius", "/usr/local/sbin/freeradius"}) {
      if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
  }

  // Loopback UDP ports that were free a moment ago.
  static std::array<std::uint16_t, 4> freePorts() {
    std::array<int, 4> fds{};
    std::array<std::uint16_t, 4> ports{};
    for (std::size_t i = 0; i < fds.size(); ++i) {
      fds[i] = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof address;
      ::bind(fds[i], reinterpret_cast<sockaddr*>(&address), length);
      ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &length);
      ports[i] = ntohs(address.sin_port);
    }
    for (int fd : fds) ::close(fd);
    return ports;
  }

  static std::string configuration(const std::filesystem::path& dir, const Ports& ports,
                                   const std::string& secret, const std::string& sections,
                                   const Options& options) {
    std::ostringstream c;
    c << "prefix = /usr\nexec_prefix = /usr\nsysconfdir = /etc\nlocalstatedir = /var\n"
      << "sbindir = /usr/sbin\nconfdir = " << dir.string() << "\n"
      << "raddbdir = ${confdir}\nlogdir = ${confdir}\nrun_dir = ${confdir}\n"
      << "db_dir = ${confdir}\nlibdir = /usr/lib/freeradius\n"
      << "dictdir = /usr/share/freeradius\nname = freeradius\n"
      << "pidfile = ${run_dir}/radiusd.pid\nmax_request_time = 30\ncleanup_delay = 0\n"
      << "max_requests = 1024\nhostname_lookups = no\n"
      << "log {\n destination = stdout\n colourise = no\n auth = no\n}\n"
      // reject_delay 0: the stock one-second delay of every Access-Reject.
      << "security {\n allow_core_dumps = no\n max_attributes = 200\n reject_delay = 0\n"
      << " status_server = " << (options.statusServer ? "yes" : "no") << "\n}\n";
    auto listen = [&c](const char* type, std::uint16_t port, const char* clients) {
      c << "listen {\n type = " << type << "\n virtual_server = default\n"
        << " ipaddr = 127.0.0.1\n port = " << port << "\n";
      if (clients != nullptr) c << " clients = " << clients << "\n";
      c << "}\n";
    };
    listen("auth", ports.auth, nullptr);
    listen("acct", ports.acct, nullptr);
    listen("auth", ports.strictAuth, "strict");
    c << "client loopback {\n ipaddr = 127.0.0.1\n secret = \"" << secret << "\"\n}\n"
      << "clients strict {\n client loopback_strict {\n  ipaddr = 127.0.0.1\n"
      << "  secret = \"" << secret << "\"\n  require_message_authenticator = yes\n }\n}\n"
      << "modules {\n always ok {\n  rcode = ok\n }\n always handled {\n  rcode = handled\n }\n"
      << " always reject {\n  rcode = reject\n }\n pap {\n  normalise = yes\n }\n chap {\n }\n"
      << " mschap {\n  use_mppe = no\n }\n}\n"
      << "server default {\n"
      << sections << "\n}\n";
    if (!options.coaSections.empty()) {
      c << "listen {\n type = coa\n virtual_server = coa\n ipaddr = 127.0.0.1\n port = "
        << ports.coa << "\n}\n"
        << "server coa {\n"
        << options.coaSections << "\n}\n";
    }
    return c.str();
  }

  Status launch(const std::string& binary, const std::string& secret, const std::string& sections,
                const Options& options) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "talvane-freeradius-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return fail("mkdtemp failed");
    dir_ = pattern;
    // Readable by the unprivileged server, writable by nobody else.
    ::chmod(dir_.c_str(), 0755);
    const auto chosen = freePorts();
    ports_ = {chosen[0], chosen[1], chosen[2], chosen[3]};
    {
      std::ofstream conf(dir_ / "radiusd.conf");
      conf << configuration(dir_, ports_, secret, sections, options);
    }
    ::chmod((dir_ / "radiusd.conf").c_str(), 0644);

    logFile_ = dir_ / "radiusd.log";
    const std::string logPath = logFile_.string();
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) return fail("cannot create " + logPath);

    std::vector<std::string> args;
    if (::geteuid() == 0) {
      args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    args.insert(args.end(), {binary, "-f", "-d", dir_.string()});
    if (options.debugLog) {
      args.push_back("-X");
    } else {
      args.insert(args.end(), {"-l", "stdout"});
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
      // A caller that blocked signals for a waiting thread must not pass the
      // mask on: the server has to stop at SIGTERM.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::dup2(logFd, STDOUT_FILENO);
      ::dup2(logFd, STDERR_FILENO);
      const int devNull = ::open("/dev/null", O_RDONLY);
      ::dup2(devNull, STDIN_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(logFd);
    if (pid_ < 0) return fail("fork failed");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (log().find("Ready to process requests") != std::string::npos) return {};
      if (waitFor(std::chrono::milliseconds(20))) {
        pid_ = -1;
        return fail(log());
      }
    }
    return fail("not ready after 15 s:\n" + log());
  }

  // Whether the child ended within `wait`.
  bool waitFor(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
#endif
  Ports ports_;
  std::filesystem::path logFile_;
};

}  // namespace talvane::testing
