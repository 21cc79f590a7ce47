// libFuzzer target for attribute decoding: any octets either decode or fail
// with an error text; what decodes prints, and encodes back to the same octets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/default.hpp"

using namespace talvane::radius;

namespace {

void exercise(const AttributePtr& attribute) {
  (void)attribute->String();
  (void)attribute->Value();
  (void)attribute->Data();
  if (auto container = std::dynamic_pointer_cast<VendorSpecificAttribute>(attribute)) {
    for (const auto& sub : container->SubAttributes) {
      if (container->SubAttribute(sub->Type()) == nullptr) std::abort();
    }
  }
}

void walk(std::span<const std::uint8_t> data, const DictionaryPtr& dictionary) {
  for (std::size_t position = 0; position < data.size();) {
    auto decoded = attribute::Decode(data, position, dictionary);
    if (!decoded) {
      if (decoded.error().text().empty()) std::abort();
      return;
    }
    if (decoded->length < 2 || decoded->length > data.size() - position) std::abort();
    exercise(decoded->attribute);
    auto encoded = decoded->attribute->Encode();
    if (!encoded) std::abort();
    const auto original = data.subspan(position, decoded->length);
    if (!std::equal(encoded->begin(), encoded->end(), original.begin(), original.end())) {
      std::abort();
    }
    position += decoded->length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> octets(data, size);
  walk(octets, DefaultDictionary());
  walk(octets, nullptr);
  // The Vendor-Specific reader on its own, with a length that may disagree
  // with the length octet.
  if (size >= 1) {
    auto container = attribute::DecodeVendorSpecific(octets.subspan(1), 0, data[0], nullptr);
    if (container) exercise(*container);
  }
  return 0;
}
