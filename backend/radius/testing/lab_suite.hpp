// A test suite sharing one FreeRADIUS with the lab policy, started once for
// the suite. A test fails with the reason when the server could not start,
// and a failing test prints the server's log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "backend/app.hpp"
#include "backend/radius/testing/freeradius.hpp"

namespace talvane::testing {

class LabServerSuite : public ::testing::Test {
 protected:
  static constexpr const char* kSecret = "lab-loopback-secret";

  static void SetUpTestSuite() {
    auto started = FreeRadiusServer::start(kSecret, kLabPolicy);
    if (!started) {
      startError = new std::string(started.error().text());
      return;
    }
    server = started->release();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
    delete startError;
    startError = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server, nullptr) << *startError;
    app.radius.memory().clearPreviousPacket();
  }
  void TearDown() override {
    app.radius.memory().clearPreviousPacket();
    if (HasFailure() && server != nullptr) std::cerr << "--- freeradius log ---\n" << server->log();
  }

  // An Auth form for the lab server's authentication port, or `port`.
  AuthRequestForm form(std::string user, std::string password, std::uint16_t port = 0) const {
    AuthRequestForm f;
    f.Username = std::move(user);
    f.Password = std::move(password);
    f.Port = std::to_string(port != 0 ? port : server->ports().auth);
    f.SharedSecret = kSecret;
    f.Timeout = "5";
    f.Retries = "1";
    return f;
  }

  static inline FreeRadiusServer* server = nullptr;
  static inline std::string* startError = nullptr;
  App app{std::filesystem::temp_directory_path() / "talvane-radius-unused.json"};
};

}  // namespace talvane::testing
