// A test suite sharing one FreeRADIUS with the lab policy (and the lab's
// dynamic authorization policy, but for the servers beside wine), started once for
// the suite. A test fails with the reason when the server could not start,
// and a failing test prints the server's log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "backend/radius/radius_operations.hpp"
#include "backend/radius/testing/forms.hpp"
#include "backend/radius/testing/freeradius.hpp"

namespace talvane::testing {

class LabServerSuite : public ::testing::Test {
 protected:
  static constexpr const char* kSecret = "lab-loopback-secret";

  static void SetUpTestSuite() {
    FreeRadiusServer::Options options;
    options.coaSections = kLabCoaPolicy;
    auto started = FreeRadiusServer::start(kSecret, kLabPolicy, options);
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
    operations.memory().clearPreviousPacket();
  }
  void TearDown() override {
    operations.memory().clearPreviousPacket();
    if (HasFailure() && server != nullptr) std::cerr << "--- freeradius log ---\n" << server->log();
  }

  // An Auth form for the lab server's authentication port, or `port`.
  AuthRequestForm form(std::string user, std::string password, std::uint16_t port = 0) const {
    return authForm(port != 0 ? port : server->ports().auth, kSecret, std::move(user),
                    std::move(password));
  }

  static inline FreeRadiusServer* server = nullptr;
  static inline std::string* startError = nullptr;
  RadiusOperations operations;
};

}  // namespace talvane::testing
