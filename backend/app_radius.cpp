// RADIUS test operations (placeholder until the RADIUS exchange lands).
#include "backend/app.hpp"

namespace talvane {

Result<RadiusResponse> App::Auth(AuthRequestForm) { return fail("not implemented"); }
std::string App::ClearPacket() { return "Package Cleared!"; }

}  // namespace talvane
