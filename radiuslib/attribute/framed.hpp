// Attributes as a FreeRADIUS dictionary frames them: tags (RFC 2868 §3.1),
// hidden values (encrypt=1|2|3), the children of tlv attributes, RFC 6929's
// extended, long-extended and evs attributes, vendors' own sub-attribute
// layouts (WiMAX's continuation among them), concat and array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/attribute/framing.hpp"
#include "radiuslib/dictionary/freeradius.hpp"

namespace talvane::radius {

// Highest tag of RFC 2868 §3.1.
inline constexpr int kMaxTag = 0x1f;

// One entry of the file with its value, framed whole for the wire: a vendor
// attribute in its own Vendor-Specific, a child inside its parents. It is a
// standard attribute to the packet, which therefore does not wrap it again.
class FramedAttribute final : public Attribute {
 public:
  // The entry with the value typed as `text` and the tag, if any. Fails with
  // the value's error, "... has no tags (has_tag)", "tags go from 0 to 31",
  // or when the framed attribute cannot fit a packet's attribute.
  static Result<std::shared_ptr<FramedAttribute>> Make(
      std::shared_ptr<const FreeRadiusDictionary> file,
      std::shared_ptr<const FreeRadiusAttribute> entry, std::optional<int> tag,
      std::string_view text);

  const FreeRadiusAttribute& Entry() const { return *entry_; }
  // encrypt= of the entry: 0 none, 1 as User-Password, 2 as Tunnel-Password,
  // 3 as Ascend's secret. A hidden value is sent only after SetHidden.
  int Encrypt() const { return entry_->Flags.encrypt; }
  // The clear value octets, tag not included; what hiding works on.
  const Octets& ClearValue() const { return clear_; }
  // The hidden value that goes out instead of the clear one.
  void SetHidden(Octets hidden) { hidden_ = std::move(hidden); }

  // The octets of every element it takes on the wire.
  Octets Data() const override;
  DictionaryPtr Dictionary() const override { return dict_; }
  // Fails for a hidden value not yet set ("... has not been hidden").
  Status EncodeTo(Octets& out) const override;
  void SetData(Octets) override {}
  void SetDictionary(DictionaryPtr dictionary) override { dict_ = std::move(dictionary); }
  Status SetStringValue(std::string_view text) override;
  std::string String() const override;
  // The top-level type: the parent's, 26 for a vendor attribute.
  std::int64_t Type() const override;
  std::string Value() const override;
  std::int64_t VendorID() const override { return kStandardVendor; }

 private:
  FramedAttribute() = default;
  // The leaf value as it goes out: the tag octet and the hidden or clear value.
  Octets leafValue(const Octets& value) const;
  Result<Octets> frame(const Octets& value) const;

  std::shared_ptr<const FreeRadiusDictionary> file_;
  std::shared_ptr<const FreeRadiusAttribute> entry_;
  DictionaryPtr dict_;
  std::optional<int> tag_;
  Octets clear_;
  std::optional<Octets> hidden_;
};

// The hidden value's length for `clear` octets under encrypt=`flavour`: the
// wire length the framing must leave room for.
std::size_t hiddenSize(int flavour, std::size_t clear);

// "Tunnel-Type:1" → ("Tunnel-Type", 1); a name without a tag as it is.
struct TaggedName {
  std::string_view name;
  std::optional<int> tag;
};
TaggedName splitTag(std::string_view text);

// One attribute read from a packet by the file's framing.
struct Leaf {
  // Null when the file has no entry for it.
  std::shared_ptr<const FreeRadiusAttribute> entry;
  std::int64_t vendorId = kStandardVendor;
  std::int64_t code = 0;  // within its parent's or vendor's space
  std::optional<int> tag;
  Octets value;                 // tag removed, fragments joined
  std::size_t valueOctets = 0;  // the value on the wire, tag included
  std::size_t length = 0;       // wire octets of its element(s), headers included
};

struct Unfolded {
  std::vector<Leaf> leaves;
  std::size_t consumed = 1;  // elements read, from the first
};

// The attributes the element at `at` holds by the file's framing, with the
// elements after it that continue it (long-extended fragments, WiMAX
// continuation, concat). None when the file does not define the element's
// type or vendor, or its octets do not follow the file's framing: the caller
// reads it as a plain element then.
std::optional<Unfolded> unfold(const FreeRadiusDictionary& file,
                               std::span<const framing::Element> elements, std::size_t at);

}  // namespace talvane::radius
