// libFuzzer target for the IdP appliance's answer records: any bytes either
// decode into each record or fail with an error text, and a decoded record
// written again and read back writes the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "idpsdk/model/response/response.hpp"

using namespace talvane;
using namespace talvane::vqaccess::response;

namespace {

template <class Record>
void roundTrip(std::string_view text) {
  auto record = json::parseAs<Record>(text);
  if (!record) {
    if (record.error().text().empty()) std::abort();
    return;
  }
  const std::string once = json::dump(json::toJson(*record));
  auto again = json::parseAs<Record>(once);
  if (!again) std::abort();
  if (json::dump(json::toJson(*again)) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip<ResponseObject>(text);
  roundTrip<FactorsResponse>(text);
  roundTrip<ValidateOTPResponse>(text);
  return 0;
}
