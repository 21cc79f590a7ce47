// A Dictionary held in maps; it only ever grows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/dictionary/dictionary.hpp"

namespace talvane::radius {

class MemoryDictionary final : public Dictionary {
 public:
  AttributeTypePtr AttributeByCode(std::int64_t code) const override;
  AttributeTypePtr AttributeByName(std::string_view name) const override;
  AttributeTypePtr VendorAttributeByCode(std::int64_t vendorId, std::int64_t code) const override;
  std::int64_t VendorID(std::string_view name) const override;
  std::string VendorName(std::int64_t vendorId) const override;
  const CodeTable* CodesOf(std::int64_t vendorId) const override;

  // Adds a vendor. Fails with "vendor ID must be positive" (below 0),
  // "vendor name empty" or "duplicate vendor code: %d". A name may repeat:
  // the later number then answers VendorID.
  Status AddVendor(std::int64_t vendorId, std::string_view name);

  // Adds an entry; the dictionary keeps the pointer. Fails with "attribute type
  // must not be nil", "duplicate attribute name: %s" (names are unique across
  // all vendors) or "duplicate type code: %d" (within the entry's vendor).
  Status AddAttribute(std::shared_ptr<AttributeType> entry);

  // The entry by name for extending its value names while the dictionary is
  // being built (not thread-safe against readers), or null.
  std::shared_ptr<AttributeType> MutableAttributeByName(std::string_view name) const;

 private:
  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  template <class T>
  using ByName = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;
  using ByCode = std::unordered_map<std::int64_t, std::shared_ptr<AttributeType>>;

  std::unordered_map<std::int64_t, std::string> vendorsByCode_;
  ByName<std::int64_t> vendorsByName_;
  ByName<std::shared_ptr<AttributeType>> attributesByName_;
  std::unordered_map<std::int64_t, ByCode> attributesByCode_;
  // The same entries for the wire's codes, filled as they are added; sorted
  // by vendor (the standard ones first), searched without hashing.
  using CodeTables = std::vector<std::pair<std::int64_t, std::unique_ptr<CodeTable>>>;
  CodeTables codeTables_;
};

// An empty dictionary.
std::shared_ptr<MemoryDictionary> NewMemoryDictionary();

}  // namespace talvane::radius
