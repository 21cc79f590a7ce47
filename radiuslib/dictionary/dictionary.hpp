// The RADIUS attribute dictionary: what each attribute is (name, type code,
// vendor, value kind) and the names of its integer values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvane::radius {

// Vendor number of the standard (non-vendor) attributes.
inline constexpr std::int64_t kStandardVendor = -1;

// One dictionary entry.
class AttributeType {
 public:
  AttributeType() = default;
  AttributeType(std::int64_t code, std::string name, std::int64_t vendorId, std::string typeName)
      : Code(code), Name(std::move(name)), VendorID(vendorId), TypeName(std::move(typeName)) {}

  // Type code; for a vendor attribute, its type within the vendor's space.
  std::int64_t Code = 0;
  std::string Name;
  // kStandardVendor for a standard attribute, else the vendor number.
  std::int64_t VendorID = kStandardVendor;
  // Value kind in lower case ("string", "integer", "date", "ipaddr",
  // "ipv6addr"; any other word means raw octets).
  std::string TypeName;

  // Names an integer value. The last assignment of a key wins, so two names
  // for one number leave the later name for printing and both for reading.
  void AddEnum(std::int64_t value, std::string name);
  // The value's name, or "" when it has none.
  std::string EnumName(std::int64_t value) const;
  // The number a value name stands for, if any.
  std::optional<std::int64_t> EnumValue(std::string_view name) const;

 private:
  std::map<std::int64_t, std::string> enums_;
  std::map<std::string, std::int64_t, std::less<>> enumsRev_;
};

// Entries are shared with callers, who only read them.
using AttributeTypePtr = std::shared_ptr<const AttributeType>;

// The value class an entry's kind selects: "string"; "integer" and "date";
// "ipaddr" and "ipv6addr"; any other kind is raw octets.
enum class ValueKind : std::uint8_t { Octets, String, Integer, Address };

ValueKind valueKindOf(std::string_view typeName);

// What decoding needs of one type code: the entry (null when unknown) and
// its value class, read without touching reference counts.
struct CodeEntry {
  const AttributeType* type = nullptr;
  ValueKind kind = ValueKind::Octets;
};

// One vendor's (or the standard) entries indexed by the one-octet type code
// of the wire.
using CodeTable = std::array<CodeEntry, 256>;

// How a vendor's attributes are framed inside Vendor-Specific (RFC 2865
// §5.26): octets of type and of length (0: one sub-attribute fills the
// rest), and WiMAX's continuation octet after the length, whose high bit says
// the value goes on in the next sub-attribute. The length counts all of it.
struct VendorFormat {
  int typeOctets = 1;    // 1, 2 or 4
  int lengthOctets = 1;  // 0, 1 or 2
  bool continuation = false;
};

// Read-only lookup of attributes and vendors.
class Dictionary {
 public:
  virtual ~Dictionary() = default;

  // The standard attribute with this type code, or null.
  virtual AttributeTypePtr AttributeByCode(std::int64_t code) const = 0;
  // The attribute of any vendor with exactly this (case-sensitive) name, or null.
  virtual AttributeTypePtr AttributeByName(std::string_view name) const = 0;
  // The attribute with this code under the vendor (kStandardVendor: standard), or null.
  virtual AttributeTypePtr VendorAttributeByCode(std::int64_t vendorId,
                                                 std::int64_t code) const = 0;
  // The vendor number of a vendor name, or -1.
  virtual std::int64_t VendorID(std::string_view name) const = 0;
  // The vendor's name, or "" for an unknown number.
  virtual std::string VendorName(std::int64_t vendorId) const = 0;
  // The flat table of the vendor's (kStandardVendor: the standard) codes 0 to
  // 255, or null when it has none. Lives as long as the dictionary.
  virtual const CodeTable* CodesOf(std::int64_t vendorId) const = 0;
  // How the vendor frames its sub-attributes; 1,1 unless the dictionary says.
  virtual VendorFormat FormatOf(std::int64_t) const { return {}; }
};

using DictionaryPtr = std::shared_ptr<const Dictionary>;

}  // namespace talvane::radius
