// Program entry: read the saved window size, open the window with the
// embedded interface and the bound operations, and wait until it closes.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "backend/app.hpp"
#include "backend/idp/automation_transport.hpp"
#include "backend/presets/config_store.hpp"
#include "platform/process.hpp"
#include "platform/window_shell.hpp"

using namespace talvane;

namespace {

// Under test automation the IdP operations may go to a loopback fake appliance.
void useTestIdpTransport(App& app) {
  auto transport =
      automationIdpTransport(platform::automationRequested(), std::getenv("TALVANE_TEST_IDP_PORT"),
                             std::getenv("TALVANE_TEST_IDP_CA"));
  if (!transport) {
    std::fprintf(stderr, "%s\n", transport.error().text().c_str());
  } else if (*transport) {
    app.idp.setTransportForTests(std::move(**transport));
  }
}

// One window per preset file: a copy of the program kept beside a file of its
// own (a portable copy, a benchmark's scratch copy) is an instance of its own,
// and never hands over to a window that shows other presets.
std::string instanceName(const std::filesystem::path& presetFile) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(presetFile, error);
  return fmt::format("talvane-{:016x}",
                     std::hash<std::string>{}((error ? presetFile : absolute).string()));
}

}  // namespace

int main(int argc, char** argv) {
  // Before any secret or the key that unseals them is read. Test automation
  // keeps the memory readable: the benchmarks measure it from /proc.
  if (!platform::automationRequested()) platform::keepMemoryPrivate();
  // The program takes no arguments: any (--help, a typo) gets one line on what
  // it is and where its presets live, rather than a window. Test automation
  // starts it with arguments of its own.
  if (argc > 1 && !platform::automationRequested()) {
    std::printf(
        "%s: a desktop test tool for RADIUS servers, IdP appliances and CIAM services; "
        "run it without arguments to open its window. Presets: %s\n",
        argv[0], configPath().string().c_str());
    return 0;
  }
  App app(configPath());
  useTestIdpTransport(app);

  // A missing or damaged file only costs the saved size: keep what could be
  // read. The size needs no secret: they stay sealed.
  ConfigFile saved;
  if (auto loaded = app.configs.loadConfigs(&saved, Secrets::Sealed)) saved = *loaded;

  platform::WindowOptions options{
      .title = "Talvane",
      .width = saved.WindowWidth > 0 ? saved.WindowWidth : 1280,
      .height = saved.WindowHeight > 0 ? saved.WindowHeight : 800,
      .minWidth = 640,
      .minHeight = 600,
      .instance = instanceName(app.configs.path()),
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
