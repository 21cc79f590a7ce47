// Dictionaries in FreeRADIUS's own format, the one an administrator's server
// already reads (Debian: /usr/share/freeradius/dictionary and what it
// includes): VENDOR name number [format=t,l[,c]], BEGIN-VENDOR/END-VENDOR,
// BEGIN-TLV/END-TLV, ATTRIBUTE name code type [flags] with dotted codes for
// the children of TLV and extended attributes (RFC 6929), VALUE, $INCLUDE
// (and $INCLUDE-, whose file may be missing) relative to the including file,
// and comments from "#" to the end of the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/dictionary/dictionary.hpp"
#include "radiuslib/dictionary/memory.hpp"

namespace talvane::radius {

// The flags of an ATTRIBUTE line.
struct AttributeFlags {
  // 1: User-Password hiding (RFC 2865 §5.2); 2: the salted hiding of
  // Tunnel-Password (RFC 2868 §3.5); 3: Ascend's secret; 0: none.
  int encrypt = 0;
  bool hasTag = false;  // RFC 2868 §3.1
  bool array = false;   // several values back to back
  bool concat = false;  // one value split over several attributes
  bool isVirtual = false;
  bool secret = false;
};

// An entry as the format describes it. Code is the last component of its
// dotted code; a child of a TLV or extended attribute has its parent.
struct FreeRadiusAttribute : AttributeType {
  using AttributeType::AttributeType;
  AttributeFlags Flags;
  std::shared_ptr<const FreeRadiusAttribute> Parent;
  // The dotted code as written, "26.9.1" style without the vendor: "1", "59.2", "241.3".
  std::string Oid;
};

class FreeRadiusDictionary final : public Dictionary {
 public:
  AttributeTypePtr AttributeByCode(std::int64_t code) const override;
  AttributeTypePtr AttributeByName(std::string_view name) const override;
  AttributeTypePtr VendorAttributeByCode(std::int64_t vendorId, std::int64_t code) const override;
  std::int64_t VendorID(std::string_view name) const override;
  std::string VendorName(std::int64_t vendorId) const override;
  const CodeTable* CodesOf(std::int64_t vendorId) const override;
  // The vendor's framing; 1,1 for a vendor the files gave none.
  VendorFormat FormatOf(std::int64_t vendorId) const override;

  // The child with `code` of a TLV or extended attribute, or null; the
  // vendor is the parent's, or for an evs attribute the vendor inside it.
  std::shared_ptr<const FreeRadiusAttribute> Child(const AttributeType& parent,
                                                   std::int64_t vendorId, std::int64_t code) const;
  // The top-level entry of the vendor (kStandardVendor: standard) with
  // that code, or null.
  std::shared_ptr<const FreeRadiusAttribute> At(std::int64_t vendorId, std::int64_t code) const;
  // The entry of that name with its flags and parent, or null.
  std::shared_ptr<const FreeRadiusAttribute> Entry(std::string_view name) const;
  // Every attribute by name, top level and children, in the order read.
  const std::vector<std::shared_ptr<const FreeRadiusAttribute>>& Attributes() const {
    return ordered_;
  }

 private:
  friend class FreeRadiusReader;
  std::shared_ptr<MemoryDictionary> topLevel_ = NewMemoryDictionary();
  // Children by (parent, code).
  std::map<std::pair<const AttributeType*, std::int64_t>, std::shared_ptr<FreeRadiusAttribute>>
      children_;
  // The entries the code tables do not hold: children, and earlier
  // definitions of a code that a later one took over.
  std::map<std::string, std::shared_ptr<FreeRadiusAttribute>, std::less<>> namesOnly_;
  std::map<std::int64_t, VendorFormat> formats_;
  std::map<std::string, std::int64_t, std::less<>> vendorAliases_;
  std::vector<std::shared_ptr<const FreeRadiusAttribute>> ordered_;
};

// How deep $INCLUDE may nest, and how large one file may be.
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr std::uintmax_t kMaxDictionaryFileSize = 16 << 20;

// Reads the file and everything it includes. A failure names the file, the
// line and the reason ("dictionary.cisco:12: unknown type \"float\"").
Result<std::shared_ptr<FreeRadiusDictionary>> LoadFreeRadiusDictionary(
    const std::filesystem::path& file);

// The same from text, for tests and fuzzing: `name` names it in errors, and
// $INCLUDE is refused.
Result<std::shared_ptr<FreeRadiusDictionary>> ParseFreeRadiusDictionary(std::string_view text,
                                                                        std::string_view name);

}  // namespace talvane::radius
