// The loopback fake CIAM service as a process, for the page's browser tests
// and the window test: prints "listening on http://127.0.0.1:PORT" and serves
// until its standard input closes.
//
//   talvane-fake-ciam [--alive-status CODE]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "idpsdk/ciam/testing/fake_ciam.hpp"

int main(int argc, char** argv) {
  int aliveStatus = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--alive-status" && i + 1 < argc) {
      aliveStatus = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: talvane-fake-ciam [--alive-status CODE]\n");
      return 2;
    }
  }
  talvane::ciam::testing::FakeCiam fake;
  fake.alive.status = aliveStatus;
  std::printf("listening on %s\n", fake.url().c_str());
  std::fflush(stdout);
  // Serves until the parent closes our standard input (or ends).
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
