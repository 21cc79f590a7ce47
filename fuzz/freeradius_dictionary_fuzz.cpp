// libFuzzer target for the FreeRADIUS-format dictionary reader: any input must
// either load or fail with an error text, never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radiuslib/dictionary/freeradius.hpp"

using namespace talvane::radius;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto loaded = ParseFreeRadiusDictionary(text, "fuzz");
  if (!loaded) {
    if (loaded.error().text().empty()) std::abort();
    return 0;
  }
  const FreeRadiusDictionary& dict = **loaded;
  // Every attribute read is found by its name; a top-level one by its code
  // too, unless a later definition took the code over.
  for (const auto& entry : dict.Attributes()) {
    if (dict.AttributeByName(entry->Name) != entry) std::abort();
    if (entry->Parent && dict.Child(*entry->Parent, entry->VendorID, entry->Code) == nullptr) {
      std::abort();
    }
    if (!entry->Parent && dict.VendorAttributeByCode(entry->VendorID, entry->Code) == nullptr &&
        entry->Code <= 255) {
      std::abort();
    }
    (void)entry->EnumName(1);
  }
  return 0;
}
