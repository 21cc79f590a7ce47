// libFuzzer target for the CIAM session models' JSON reading: any text either
// reads or fails with an error text, and what reads is written back in a form
// that reads again to the same model (writing is stable after one round).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "idpsdk/ciam/model_radius_create_session_request.hpp"
#include "idpsdk/ciam/model_radius_generic_error.hpp"
#include "idpsdk/ciam/model_radius_password_request.hpp"
#include "idpsdk/ciam/model_radius_session_response.hpp"

using namespace talvane;
using namespace talvane::ciam;

namespace {

template <class Model>
void readLeniently(const Json& value) {
  Model model;
  if (auto s = readModel(value, model); !s) {
    if (s.error().text().empty()) std::abort();
    return;
  }
  const std::string written = model.MarshalJSON();
  auto again = json::parse(written);
  if (!again) std::abort();
  Model reread;
  if (!readModel(*again, reread) || reread.MarshalJSON() != written) std::abort();
  (void)encodeJson(Json(model.ToMap()), 2);
}

template <class Model>
void readStrictly(std::string_view text) {
  Model model;
  if (auto s = model.UnmarshalJSON(text); !s) {
    if (s.error().text().empty()) std::abort();
    return;
  }
  const std::string written = model.MarshalJSON();
  Model reread;
  if (!reread.UnmarshalJSON(written) || reread.MarshalJSON() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = json::parse(text)) {
    readLeniently<RadiusSessionResponse>(*value);
    readLeniently<RadiusGenericError>(*value);
  }
  readStrictly<RadiusCreateSessionRequest>(text);
  readStrictly<RadiusPasswordRequest>(text);
  return 0;
}
