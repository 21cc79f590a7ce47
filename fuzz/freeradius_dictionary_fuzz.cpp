// libFuzzer target for the FreeRADIUS-format dictionary reader: any input must
// either load or fail with an error text, never crash, hang or leak. What
// loads frames a sample value of each entry, and reads the octets back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "radiuslib/attribute/framed.hpp"
#include "radiuslib/dictionary/freeradius.hpp"

using namespace talvane::radius;

namespace {

// The entry with a sample value (and tag 1 where it takes tags) framed and
// read back; the entry's own flaws are the framing's errors, not crashes.
void frameAndRead(const std::shared_ptr<const FreeRadiusDictionary>& dict,
                  const std::shared_ptr<const FreeRadiusAttribute>& entry) {
  for (const char* text : {"1", "0x0102", "2001:db8::/32"}) {
    const std::optional<int> tag = entry->Flags.hasTag ? std::optional(1) : std::nullopt;
    auto made = FramedAttribute::Make(dict, entry, tag, text);
    if (!made) {
      if (made.error().text().empty()) std::abort();
      continue;
    }
    if ((*made)->Encrypt() != 0) (*made)->SetHidden((*made)->ClearValue());
    Octets octets;
    if (!(*made)->EncodeTo(octets)) std::abort();  // Make checked that it fits
    const framing::Walk walk = framing::elements(octets, 0);
    if (walk.flaw) std::abort();
    for (std::size_t at = 0; at < walk.elements.size();) {
      auto unfolded = unfold(*dict, walk.elements, at);
      at += unfolded ? unfolded->consumed : 1;
    }
  }
}

}  // namespace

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
    frameAndRead(*loaded, entry);
  }
  return 0;
}
