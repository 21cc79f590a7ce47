// Program entry: read the saved window size, open the window with the
// embedded interface and the bound operations, and wait until it closes.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "backend/app.hpp"
#include "backend/presets/config_store.hpp"
#include "platform/window_shell.hpp"

using namespace talvane;

namespace {

// The window tests drive the real window against a loopback fake appliance.
// Only under test automation may they send the IdP operations to its port and
// trust its test CA (TALVANE_TEST_IDP_PORT, TALVANE_TEST_IDP_CA).
void useTestIdpTransport(App& app) {
  const char* port = std::getenv("TALVANE_TEST_IDP_PORT");
  const char* caFile = std::getenv("TALVANE_TEST_IDP_CA");
  if (!platform::automationRequested() || port == nullptr || caFile == nullptr) return;
  const std::string_view text = port;
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size() || number < 1 || number > 65535) {
    std::fprintf(stderr, "TALVANE_TEST_IDP_PORT: not a port: %s\n", port);
    return;
  }
  app.idp.setTransportForTests(IdpOperations::TestTransport{.port = number, .caFile = caFile});
}

}  // namespace

int main() {
  App app(configPath());
  useTestIdpTransport(app);

  // A missing or damaged file only costs the saved size: keep what could be read.
  ConfigFile saved;
  if (auto loaded = app.configs.loadConfigs(&saved)) saved = *loaded;

  platform::WindowOptions options{
      .title = "Talvane",
      .width = saved.WindowWidth > 0 ? saved.WindowWidth : 1280,
      .height = saved.WindowHeight > 0 ? saved.WindowHeight : 800,
      .minWidth = 640,
      .minHeight = 600,
  };

  bridge::Bridge bridge;
  bindOperations(app, bridge);

  auto shown = platform::runWindowShell(
      options, bridge, [&app](platform::ShellContext* context) { app.startup(context); });
  if (!shown) {
    std::fprintf(stderr, "%s\n", shown.error().text().c_str());
    std::fflush(stderr);
    // Workers may still be running calls: leave without tearing down statics.
    std::_Exit(2);
  }
  std::fflush(stderr);
  std::_Exit(0);
}
