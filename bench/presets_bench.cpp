// How the preset operations grow with the number of presets: each operation
// on a preset file of 10,000 presets against the same operation on a file of
// 1,000, as the window calls it through the bridge (GetConfigs with the text
// of its answer, which is what crosses to the page). Linear work gives 10x.
//
// The work is all processor, so the verdict counts instructions: the program
// runs itself once more under callgrind, which counts each operation once per
// size (after a first call of each, so that loading the key is not counted).
// Beside the counts, the medians of alternated wall-clock rounds.
//
//   presets_bench [ROUNDS]     (default 7)
//
// Prints one "row:" line per operation; "presets: ..." when callgrind is
// missing or fails, with the wall-clock ratio standing in.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend/app.hpp"
#include "bench/bench_support.hpp"
#include "bridge/bridge.hpp"
#include "platform/linux/data_protection.hpp"

namespace {

namespace fs = std::filesystem;
using namespace talvane;
using bench::Clock;
using bench::median;

constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr double kGoal = 11.0;

// A preset file of `count` presets, a third of each kind, every one with a
// secret, written (and sealed) by the store itself.
void writePresets(const ConfigStore& store, int count) {
  ConfigFile file;
  for (int i = 0; i < count; ++i) {
    const std::string name = fmt::format("preset {:05}", i);
    const std::string host = fmt::format("host-{}.example.net", i);
    switch (i % 3) {
      case 0:
        file.Idp[name] = {host, "realm", "app-id", fmt::format("app-key-{}", i), "30"};
        break;
      case 1:
        file.Radius[name] = {host, 1812, fmt::format("shared-secret-{}", i), "10", "3", false};
        break;
      default:
        file.Ciam[name] = {host, 443, "tenant", "workspace", "client", fmt::format("cs-{}", i)};
        break;
    }
  }
  file.Theme = "dark";
  if (auto saved = store.saveConfigs(file); !saved) {
    std::fprintf(stderr, "presets: %s\n", saved.error().text().c_str());
    std::exit(1);
  }
}

// One program state per size: its own folder, preset file and key.
struct Fixture {
  fs::path home;
  std::unique_ptr<App> app;
  bridge::Bridge bridge;

  Fixture(const fs::path& root, int count) : home(root / std::to_string(count)) {
    fs::create_directories(home);
    app = std::make_unique<App>(
        home / "configurations.json",
        std::make_shared<platform::KeyFileProtector>(home / "keys" / "protection.key"));
    bindOperations(*app, bridge);
    writePresets(app->configs, count);
  }
};

struct Operation {
  const char* name;
  const char* measure;
  std::function<void(Fixture&)> run;
};

void call(Fixture& fixture, std::string_view name, const json::Json& arguments) {
  auto result = fixture.bridge.call(name, arguments);
  if (!result) {
    std::fprintf(stderr, "presets: %.*s: %s\n", static_cast<int>(name.size()), name.data(),
                 result.error().c_str());
    std::exit(1);
  }
  volatile std::size_t size = json::dump(*result).size();  // the answer's text, as sent
  (void)size;
}

const std::vector<Operation>& operations() {
  static const std::vector<Operation> all = {
      {"getconfigs", "GetConfigs with its answer's text",
       [](Fixture& f) { call(f, "GetConfigs", json::Json::array()); }},
      {"saveconfig", "SaveConfig of one preset",
       [](Fixture& f) {
         call(f, "SaveConfig",
              json::Json::array({"radius", "bench", {{"host", "h"}, {"secret", "s"}}}));
       }},
      {"exportconfigs", "ExportConfigs",
       [](Fixture& f) { call(f, "ExportConfigs", json::Json::array()); }},
      {"startup", "the start-up read (window size)",
       [](Fixture& f) {
         auto read = f.app->configs.loadConfigs(nullptr, Secrets::Sealed);
         if (!read) std::exit(1);
       }},
  };
  return all;
}

// Under callgrind: each operation once per size, counted alone.
void countInstructions(const fs::path& root) {
  for (int count : {kSmall, kLarge}) {
    Fixture fixture(root, count);
    for (const auto& operation : operations()) {
      operation.run(fixture);
      CALLGRIND_TOGGLE_COLLECT;
      operation.run(fixture);
      CALLGRIND_TOGGLE_COLLECT;
      const std::string region = fmt::format("{}/{}", operation.name, count);
      CALLGRIND_DUMP_STATS_AT(region.c_str());
    }
  }
}

// Instructions by "operation/count", read from callgrind's dumps in `folder`.
std::map<std::string, double> readCounts(const fs::path& folder) {
  std::map<std::string, double> counts;
  const std::string trigger = "desc: Trigger: Client Request: ";
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    std::string line, region;
    while (std::getline(in, line)) {
      if (line.starts_with(trigger)) region = line.substr(trigger.size());
      if (line.starts_with("totals: ") && !region.empty()) {
        counts[region] = std::strtod(line.c_str() + 8, nullptr);
      }
    }
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (RUNNING_ON_VALGRIND) {
    const bench::ScratchFolder root("presets");
    countInstructions(root.path());
    return 0;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  // Wall clock: the two sizes alternate, so that both meet the same load.
  std::map<std::string, std::map<int, std::vector<double>>> times;
  {
    const bench::ScratchFolder root("presets");
    Fixture small(root.path(), kSmall), large(root.path(), kLarge);
    for (int round = 0; round < rounds; ++round) {
      for (Fixture* fixture :
           round % 2 == 0 ? std::vector{&small, &large} : std::vector{&large, &small}) {
        const int count = fixture == &small ? kSmall : kLarge;
        for (const auto& operation : operations()) {
          const auto start = Clock::now();
          operation.run(*fixture);
          times[operation.name][count].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
      }
    }
  }

  const bench::ScratchFolder dumps("presets-callgrind");
  const std::string command = fmt::format(
      "valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file={}/callgrind.%p "
      "{} >/dev/null 2>&1",
      dumps.path().string(), fs::read_symlink("/proc/self/exe").string());
  const bool counted = std::system(command.c_str()) == 0;
  const auto counts = counted ? readCounts(dumps.path()) : std::map<std::string, double>{};
  if (!counted) std::printf("presets: callgrind failed or missing: wall-clock ratios instead\n");

  for (const auto& operation : operations()) {
    const double smallMs = median(times[operation.name][kSmall]);
    const double largeMs = median(times[operation.name][kLarge]);
    const auto small = counts.find(fmt::format("{}/{}", operation.name, kSmall));
    const auto large = counts.find(fmt::format("{}/{}", operation.name, kLarge));
    const bool byCount = small != counts.end() && large != counts.end();
    const double ratio = byCount ? large->second / small->second : largeMs / smallMs;
    const std::string value =
        byCount ? fmt::format("{:.1f} M vs {:.1f} M instructions (wall {:.1f} ms vs {:.1f} ms)",
                              large->second / 1e6, small->second / 1e6, largeMs, smallMs)
                : fmt::format("{:.1f} ms vs {:.1f} ms", largeMs, smallMs);
    std::printf(
        "row: %s | %s, %d presets vs %d | %s | %.2fx | <= %.0fx | %s | %s; wall: medians of %d "
        "alternated rounds\n",
        operation.name, operation.measure, kLarge, kSmall, value.c_str(), ratio, kGoal,
        ratio <= kGoal ? "MET" : "MISSED",
        byCount ? "callgrind instructions of one call each" : "wall-clock ratio", rounds);
  }
  return 0;
}
