// The terminal a secret is typed at.
#pragma once

namespace talvane::platform {

// While it lives, standard input's terminal (a console on Windows) does not
// echo what is typed; a signal or Ctrl+C that ends the program there puts the
// echo back first. Does nothing when standard input is not a terminal.
class EchoOff {
 public:
  EchoOff();
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Whether standard input is a terminal (a prompt is worth showing).
  bool terminal() const { return terminal_; }

 private:
  bool terminal_ = false;
};

}  // namespace talvane::platform
