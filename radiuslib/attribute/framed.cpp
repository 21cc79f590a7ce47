#include "radiuslib/attribute/framed.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "radiuslib/attribute/codec.hpp"
#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/value_text.hpp"

namespace talvane::radius {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kMaxElement = 255;

// Integer-like values carry the tag in their high octet (RFC 2868 §3.1);
// strings before their first octet.
bool tagsHighOctet(const FreeRadiusAttribute& entry) {
  return entry.TypeName != "string" && entry.TypeName != "octets" &&
         values::fixedSize(entry.TypeName) == 4;
}

void appendNumber(Octets& out, std::uint64_t number, std::size_t octets) {
  for (std::size_t i = octets; i-- > 0;)
    out.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
}

std::uint32_t loadNumber(Bytes octets) {
  std::uint32_t number = 0;
  for (std::uint8_t octet : octets) number = number << 8 | octet;
  return number;
}

std::string tooLong(const FreeRadiusAttribute& entry, std::size_t octets, std::string_view where) {
  return fmt::format("{} would take {} octets framed, more than {} holds", entry.Name, octets,
                     where);
}

// Calls `emit(piece, more)` for each run of at most `room` octets of
// `payload` in order (once, with nothing, for an empty one).
template <class Emit>
void inPieces(const Octets& payload, std::size_t room, Emit emit) {
  std::size_t at = 0;
  do {
    const std::size_t take = std::min(payload.size() - at, room);
    emit(Bytes(payload).subspan(at, take), at + take < payload.size());
    at += take;
  } while (at < payload.size());
}

// Elements of `type` holding `payload`; split at 253 octets when `split`
// (concat), else refused when longer.
Result<Octets> plainElements(const FreeRadiusAttribute& entry, std::uint8_t type,
                             const Octets& payload, bool split) {
  if (payload.size() > kMaxAttributeValue && !split) {
    return fail(tooLong(entry, payload.size() + 2, "an attribute"));
  }
  Octets out;
  inPieces(payload, kMaxAttributeValue, [&](Bytes piece, bool) {
    (void)appendElement(out, type, piece);  // fits by construction
  });
  return out;
}

// RFC 6929 §2.2: type, length, extended type, flags (M: more follows) and at
// most 251 octets of the value per fragment.
Octets longExtendedElements(std::uint8_t type, std::uint8_t extended, const Octets& payload) {
  Octets out;
  inPieces(payload, kMaxElement - 4, [&](Bytes piece, bool more) {
    out.insert(out.end(), {type, static_cast<std::uint8_t>(piece.size() + 4), extended,
                           static_cast<std::uint8_t>(more ? 0x80 : 0x00)});
    out.insert(out.end(), piece.begin(), piece.end());
  });
  return out;
}

// Vendor-Specific elements for one sub-attribute in the vendor's layout;
// with a continuation octet, split over as many as it takes.
Result<Octets> vendorElements(const FreeRadiusAttribute& entry, const VendorFormat& format,
                              std::int64_t code, const Octets& payload) {
  const auto typeOctets = static_cast<std::size_t>(format.typeOctets);
  const auto lengthOctets = static_cast<std::size_t>(format.lengthOctets);
  const std::size_t header = typeOctets + lengthOctets + (format.continuation ? 1 : 0);
  // Room in one Vendor-Specific: 253 octets less the Vendor-Id and the header.
  const std::size_t room = kMaxAttributeValue - 4 - header;
  if (payload.size() > room && !format.continuation) {
    return fail(tooLong(entry, payload.size() + header + 6, "a Vendor-Specific attribute"));
  }
  Octets out;
  inPieces(payload, room, [&](Bytes piece, bool more) {
    out.push_back(kVendorSpecificType);
    out.push_back(static_cast<std::uint8_t>(6 + header + piece.size()));
    appendNumber(out, static_cast<std::uint64_t>(entry.VendorID), 4);
    appendNumber(out, static_cast<std::uint64_t>(code), typeOctets);
    appendNumber(out, header + piece.size(), lengthOctets);
    if (format.continuation) out.push_back(more ? 0x80 : 0x00);
    out.insert(out.end(), piece.begin(), piece.end());
  });
  return out;
}

}  // namespace

std::size_t hiddenSize(int flavour, std::size_t clear) {
  switch (flavour) {
    case 1:
      return std::max<std::size_t>((clear + 15) / 16, 1) * 16;
    case 2:  // salt, then the length octet and the value in 16-octet blocks
      return 2 + (clear + 1 + 15) / 16 * 16;
    case 3:
      return 16;
    default:
      return clear;
  }
}

TaggedName splitTag(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return {text, std::nullopt};
  const std::string_view digits = text.substr(colon + 1);
  int tag = 0;
  const auto [stop, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
  if (digits.empty() || problem != std::errc() || stop != digits.data() + digits.size()) {
    return {text, std::nullopt};
  }
  return {text.substr(0, colon), tag};
}

Result<std::shared_ptr<FramedAttribute>> FramedAttribute::Make(
    std::shared_ptr<const FreeRadiusDictionary> file,
    std::shared_ptr<const FreeRadiusAttribute> entry, std::optional<int> tag,
    std::string_view text) {
  if (tag && !entry->Flags.hasTag) {
    return fail(fmt::format("{} has no tags (has_tag), so {}:{} names nothing", entry->Name,
                            entry->Name, *tag));
  }
  if (tag && (*tag < 0 || *tag > kMaxTag)) {
    return fail(fmt::format("tags go from 0 to {}: {}", kMaxTag, *tag));
  }
  auto value = values::parse(*entry, text);
  if (!value) return fail(std::move(value.error()));
  if (entry->Flags.hasTag && tagsHighOctet(*entry) && (*value)[0] != 0) {
    return fail(
        fmt::format("a tagged {} holds 24 bits, up to 16777215: {}", entry->TypeName, text));
  }
  const int flavour = entry->Flags.encrypt;
  if (flavour == 1 && value->size() > 128) {
    return fail(
        fmt::format("a hidden value (encrypt=1) holds up to 128 octets: {} given", value->size()));
  }
  if (flavour == 3 && value->size() > 16) {
    return fail(
        fmt::format("a hidden value (encrypt=3) holds up to 16 octets: {} given", value->size()));
  }
  std::shared_ptr<FramedAttribute> made(new FramedAttribute());
  made->file_ = std::move(file);
  made->entry_ = std::move(entry);
  made->tag_ = tag;
  made->clear_ = std::move(*value);
  // Whether it fits is known before the hidden octets are: they only have
  // their length yet.
  if (auto framed = made->frame(Octets(hiddenSize(flavour, made->clear_.size()))); !framed) {
    return fail(std::move(framed.error()));
  }
  return made;
}

Octets FramedAttribute::leafValue(const Octets& value) const {
  Octets out = value;
  if (!entry_->Flags.hasTag) return out;
  if (tagsHighOctet(*entry_)) {
    if (!out.empty()) out[0] = static_cast<std::uint8_t>(tag_.value_or(0));
    return out;
  }
  // A string's tag is optional, but a first octet that looks like one needs
  // a zero tag before it; a hidden value always has its tag (RFC 2868 §3.5).
  const bool looksTagged = !out.empty() && out[0] <= kMaxTag;
  if (tag_ || entry_->Flags.encrypt == 2 || looksTagged) {
    out.insert(out.begin(), static_cast<std::uint8_t>(tag_.value_or(0)));
  }
  return out;
}

Result<Octets> FramedAttribute::frame(const Octets& value) const {
  Octets payload = leafValue(value);
  const FreeRadiusAttribute* at = entry_.get();
  while (at->Parent) {
    const FreeRadiusAttribute& parent = *at->Parent;
    const auto code = static_cast<std::uint8_t>(at->Code);
    if (parent.TypeName == "tlv") {
      if (payload.size() + 2 > kMaxElement) {
        return fail(tooLong(*entry_, payload.size() + 2, fmt::format("its TLV {}", parent.Name)));
      }
      payload.insert(payload.begin(), {code, static_cast<std::uint8_t>(payload.size() + 2)});
    } else if (parent.TypeName == "evs") {
      Octets inner;
      appendNumber(inner, static_cast<std::uint64_t>(at->VendorID), 4);
      inner.push_back(code);
      payload.insert(payload.begin(), inner.begin(), inner.end());
    } else if (parent.TypeName == "extended") {
      payload.insert(payload.begin(), code);
      return plainElements(*entry_, static_cast<std::uint8_t>(parent.Code), payload, false);
    } else if (parent.TypeName == "long-extended") {
      return longExtendedElements(static_cast<std::uint8_t>(parent.Code), code, payload);
    } else {
      return fail(fmt::format("{} is inside {}, whose type {} frames no attributes here",
                              entry_->Name, parent.Name, parent.TypeName));
    }
    at = &parent;
  }
  if (at->VendorID != kStandardVendor) {
    return vendorElements(*at, file_->FormatOf(at->VendorID), at->Code, payload);
  }
  return plainElements(*entry_, static_cast<std::uint8_t>(at->Code), payload, entry_->Flags.concat);
}

Octets FramedAttribute::Data() const {
  auto framed = frame(hidden_.value_or(clear_));
  return framed ? *framed : Octets{};
}

Status FramedAttribute::EncodeTo(Octets& out) const {
  if (Encrypt() != 0 && !hidden_) {
    return fail(fmt::format("{} has not been hidden (encrypt={})", entry_->Name, Encrypt()));
  }
  auto framed = frame(hidden_.value_or(clear_));
  if (!framed) return fail(std::move(framed.error()));
  out.insert(out.end(), framed->begin(), framed->end());
  return {};
}

Status FramedAttribute::SetStringValue(std::string_view text) {
  auto value = values::parse(*entry_, text);
  if (!value) return fail(std::move(value.error()));
  clear_ = std::move(*value);
  hidden_.reset();
  return {};
}

std::string FramedAttribute::String() const {
  return (tag_ ? fmt::format("{}:{}", entry_->Name, *tag_) : entry_->Name) + ": " + Value();
}

std::int64_t FramedAttribute::Type() const {
  const FreeRadiusAttribute* at = entry_.get();
  while (at->Parent) at = at->Parent.get();
  return at->VendorID == kStandardVendor ? at->Code : kVendorSpecificType;
}

std::string FramedAttribute::Value() const {
  if (Encrypt() != 0) return fmt::format("hidden, {} octets", hiddenSize(Encrypt(), clear_.size()));
  return values::print(*entry_, clear_);
}

namespace {

class Unfolder {
 public:
  Unfolder(const FreeRadiusDictionary& file, std::span<const framing::Element> elements)
      : file_(file), elements_(elements) {}

  std::optional<Unfolded> at(std::size_t index) {
    const framing::Element& element = elements_[index];
    if (element.type == kVendorSpecificType) return vendor(index);
    auto entry = file_.At(kStandardVendor, element.type);
    if (!entry) return std::nullopt;
    Unfolded out;
    const std::size_t length = element.value.size() + 2;
    if (entry->TypeName == "extended" || entry->TypeName == "long-extended") {
      const bool isLong = entry->TypeName == "long-extended";
      const std::size_t header = isLong ? 2 : 1;
      if (element.value.size() < header) return std::nullopt;
      const std::uint8_t extended = element.value[0];
      Octets data(element.value.begin() + static_cast<std::ptrdiff_t>(header), element.value.end());
      std::size_t total = length;
      // Fragments with the M flag go on in the next element (RFC 6929 §2.2).
      for (bool more = isLong && (element.value[1] & 0x80) != 0; more;) {
        const std::size_t next = index + out.consumed;
        if (next >= elements_.size() || elements_[next].type != element.type ||
            elements_[next].value.size() < 2 || elements_[next].value[0] != extended) {
          return std::nullopt;
        }
        const Bytes fragment = elements_[next].value;
        data.insert(data.end(), fragment.begin() + 2, fragment.end());
        more = (fragment[1] & 0x80) != 0;
        total += fragment.size() + 2;
        ++out.consumed;
      }
      auto child = file_.Child(*entry, kStandardVendor, extended);
      if (child && child->TypeName == "evs") {
        if (data.size() < 5) return std::nullopt;
        const std::int64_t vendorId = loadNumber(Bytes(data).first(4));
        const std::uint8_t type = data[4];
        leaves(file_.Child(*child, vendorId, type), vendorId, type, Bytes(data).subspan(5), total,
               out.leaves);
      } else {
        leaves(child, kStandardVendor, extended, data, total, out.leaves);
      }
      return out;
    }
    Octets data(element.value.begin(), element.value.end());
    std::size_t total = length;
    // concat: the value goes on in the elements of the same type after it.
    while (entry->Flags.concat && index + out.consumed < elements_.size() &&
           elements_[index + out.consumed].type == element.type) {
      const Bytes more = elements_[index + out.consumed].value;
      data.insert(data.end(), more.begin(), more.end());
      total += more.size() + 2;
      ++out.consumed;
    }
    leaves(entry, kStandardVendor, element.type, data, total, out.leaves);
    return out;
  }

 private:
  std::optional<Unfolded> vendor(std::size_t index) {
    const framing::Element& element = elements_[index];
    if (element.value.size() < 4) return std::nullopt;
    const std::int64_t vendorId = loadNumber(element.value.first(4));
    if (file_.VendorName(vendorId).empty()) return std::nullopt;
    const VendorFormat format = file_.FormatOf(vendorId);
    const framing::Layout& layout = format;
    auto walked = framing::vendorSpecific(element, layout);
    if (!walked) return std::nullopt;
    Unfolded out;
    const std::size_t header = static_cast<std::size_t>(format.typeOctets + format.lengthOctets +
                                                        (format.continuation ? 1 : 0));
    std::vector<framing::Element> subs = walked->subAttributes;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      // Copied: a continuation replaces `subs` with the next element's.
      const std::uint32_t type = subs[i].type;
      Octets data(subs[i].value.begin(), subs[i].value.end());
      std::size_t total = header + subs[i].value.size();
      // WiMAX continuation: the next sub-attribute of the type, here or as
      // the first of the next Vendor-Specific of the vendor, goes on.
      for (bool more = subs[i].more; more;) {
        if (i + 1 < subs.size()) {
          const framing::Element& next = subs[++i];
          if (next.type != type) return std::nullopt;
          data.insert(data.end(), next.value.begin(), next.value.end());
          total += header + next.value.size();
          more = next.more;
          continue;
        }
        const std::size_t after = index + out.consumed;
        if (after >= elements_.size() || elements_[after].type != kVendorSpecificType) {
          return std::nullopt;
        }
        auto following = framing::vendorSpecific(elements_[after], layout);
        if (!following || following->vendorId != walked->vendorId ||
            following->subAttributes.empty() || following->subAttributes[0].type != type) {
          return std::nullopt;
        }
        ++out.consumed;
        subs = following->subAttributes;
        i = 0;
        data.insert(data.end(), subs[0].value.begin(), subs[0].value.end());
        total += header + subs[0].value.size();
        more = subs[0].more;
      }
      leaves(file_.At(vendorId, type), vendorId, type, data, total, out.leaves);
    }
    return out;
  }

  // The value's leaves: a TLV's children (each with its own length), an
  // array's values, or the one value, with its tag.
  void leaves(std::shared_ptr<const FreeRadiusAttribute> entry, std::int64_t vendorId,
              std::int64_t code, Bytes value, std::size_t length, std::vector<Leaf>& out) {
    if (entry && entry->TypeName == "tlv") {
      const framing::Walk children = framing::elements(value, 0);
      if (!children.flaw && depth_ < kMaxDepth) {
        ++depth_;
        for (const framing::Element& child : children.elements) {
          leaves(file_.Child(*entry, entry->VendorID, child.type), entry->VendorID, child.type,
                 child.value, child.value.size() + 2, out);
        }
        --depth_;
        return;
      }
    }
    Leaf leaf{.entry = entry,
              .vendorId = vendorId,
              .code = code,
              .tag = std::nullopt,
              .value = Octets(value.begin(), value.end()),
              .valueOctets = value.size(),
              .length = length};
    if (entry && entry->Flags.hasTag && !leaf.value.empty()) {
      if (tagsHighOctet(*entry)) {
        // The high octet is the tag's, a tag or not (RFC 2868 §3.1).
        if (leaf.value.size() == 4) {
          if (leaf.value[0] >= 1 && leaf.value[0] <= kMaxTag) leaf.tag = leaf.value[0];
          leaf.value[0] = 0;
        }
      } else if (leaf.value[0] <= kMaxTag) {
        if (leaf.value[0] != 0) leaf.tag = leaf.value[0];
        leaf.value.erase(leaf.value.begin());
      }
    }
    const std::size_t size = entry ? values::fixedSize(entry->TypeName) : 0;
    if (entry && entry->Flags.array && size != 0 && leaf.value.size() > size &&
        leaf.value.size() % size == 0) {
      for (std::size_t at = 0; at < leaf.value.size(); at += size) {
        Leaf one = leaf;
        one.value.assign(leaf.value.begin() + static_cast<std::ptrdiff_t>(at),
                         leaf.value.begin() + static_cast<std::ptrdiff_t>(at + size));
        one.valueOctets = size;
        one.length = at == 0 ? length : 0;  // the element's octets, counted once
        out.push_back(std::move(one));
      }
      return;
    }
    out.push_back(std::move(leaf));
  }

  // TLVs nest at most this deep before the rest shows as octets.
  static constexpr int kMaxDepth = 8;
  const FreeRadiusDictionary& file_;
  std::span<const framing::Element> elements_;
  int depth_ = 0;
};

}  // namespace

std::optional<Unfolded> unfold(const FreeRadiusDictionary& file,
                               std::span<const framing::Element> elements, std::size_t at) {
  if (at >= elements.size()) return std::nullopt;
  return Unfolder(file, elements).at(at);
}

}  // namespace talvane::radius
