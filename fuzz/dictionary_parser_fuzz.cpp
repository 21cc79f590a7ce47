// libFuzzer target for the dictionary text parser: any input must either parse
// or fail with an error text, never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radiuslib/dictionary/parser.hpp"

using namespace talvane::radius;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto dict = NewMemoryDictionary();
  auto status = ParseDictionaryInto(text, *dict);
  if (!status && status.error().text().empty()) std::abort();

  // Whatever was defined must be consistent across the lookups.
  for (std::string_view name : {"User-Name", "Service-Type", "A", "X"}) {
    auto entry = dict->AttributeByName(name);
    if (!entry) continue;
    if (entry->Name != name) std::abort();
    if (dict->VendorAttributeByCode(entry->VendorID, entry->Code) != entry) std::abort();
    (void)entry->EnumName(1);
    (void)entry->EnumValue("Login-User");
  }
  for (std::int64_t vendor : {0, 1, 9, 14122}) {
    const auto name = dict->VendorName(vendor);
    if (!name.empty() && dict->VendorID(name) < 0) std::abort();
  }
  return 0;
}
