// Test support: Auth and Status-Server forms for a server on the loopback
// address, five seconds and one attempt, so that a test of silence waits one
// time-out. Each suite brings its own secret, to find it wherever it leaks.
#pragma once

#include <cstdint>
#include <string>

#include "backend/radius/models.hpp"

namespace talvane::testing {

// The form with its connection fields filled in.
template <class Form>
Form onLoopback(Form form, std::uint16_t port, std::string secret) {
  form.RadiusHost = "127.0.0.1";
  form.Port = std::to_string(port);
  form.SharedSecret = std::move(secret);
  form.Timeout = "5";
  form.Retries = "1";
  return form;
}

inline AuthRequestForm authForm(std::uint16_t port, std::string secret, std::string user,
                                std::string password) {
  AuthRequestForm form;
  form.Username = std::move(user);
  form.Password = std::move(password);
  return onLoopback(std::move(form), port, std::move(secret));
}

inline RadiusProbeForm probeForm(std::uint16_t port, std::string secret) {
  return onLoopback(RadiusProbeForm{}, port, std::move(secret));
}

}  // namespace talvane::testing
