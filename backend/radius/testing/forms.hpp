// Test support: Auth and Status-Server forms for a server on the loopback
// address, five seconds and one attempt, so that a test of silence waits one
// time-out. Each suite brings its own secret, to find it wherever it leaks.
#pragma once

#include <cstdint>
#include <string>

#include "backend/radius/models.hpp"

namespace talvane::testing {

inline AuthRequestForm authForm(std::uint16_t port, std::string secret, std::string user,
                                std::string password) {
  AuthRequestForm f;
  f.Username = std::move(user);
  f.Password = std::move(password);
  f.RadiusHost = "127.0.0.1";
  f.Port = std::to_string(port);
  f.SharedSecret = std::move(secret);
  f.Timeout = "5";
  f.Retries = "1";
  return f;
}

inline RadiusProbeForm probeForm(std::uint16_t port, std::string secret) {
  RadiusProbeForm f;
  f.RadiusHost = "127.0.0.1";
  f.Port = std::to_string(port);
  f.SharedSecret = std::move(secret);
  f.Timeout = "5";
  f.Retries = "1";
  return f;
}

}  // namespace talvane::testing
