/*
 * Registers the app's operations on the script bridge under the names the page calls. The types
 * given to bind are those of the call's arguments, in order, and each handler passes them straight
 * to the App method of the same name and returns its result.
 */
#include "backend/app.hpp"

namespace talvane {

// The handlers hold a reference to app, not a copy, so app must outlive every call made through
// the bridge.
void bindOperations(App& app, bridge::Bridge& bridge) {
  using std::string;
  bridge.bind<AuthRequestForm>("Auth", [&app](AuthRequestForm form) { return app.Auth(form); });
  bridge.bind<>("ClearPacket", [&app] { return app.ClearPacket(); });
  bridge.bind<>("GetConfigs", [&app] { return app.GetConfigs(); });
  // The preset stays plain JSON, because which record it describes depends on kind, known only
  // when the call arrives.
  bridge.bind<string, string, json::Json>(
      "SaveConfig", [&app](const string& kind, const string& name, const json::Json& preset) {
        return app.SaveConfig(kind, name, preset);
      });
  bridge.bind<string, string>("DeleteConfig", [&app](const string& kind, const string& name) {
    return app.DeleteConfig(kind, name);
  });
  bridge.bind<>("ExportConfigs", [&app] { return app.ExportConfigs(); });
  bridge.bind<string>("ImportConfigs",
                      [&app](const string& text) { return app.ImportConfigs(text); });
  bridge.bind<>("GetTheme", [&app] { return app.GetTheme(); });
  bridge.bind<string>("SetTheme", [&app](const string& theme) { return app.SetTheme(theme); });
  bridge.bind<>("GetSidebarCollapsed", [&app] { return app.GetSidebarCollapsed(); });
  bridge.bind<bool>("SetSidebarCollapsed",
                    [&app](bool collapsed) { return app.SetSidebarCollapsed(collapsed); });
  bridge.bind<int64_t, int64_t>("SetWindowSize", [&app](int64_t width, int64_t height) {
    return app.SetWindowSize(width, height);
  });
}

}  // namespace talvane
