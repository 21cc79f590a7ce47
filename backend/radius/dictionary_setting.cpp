#include "backend/radius/dictionary_setting.hpp"

#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include "radiuslib/attribute/vendor.hpp"
#include "radiuslib/dictionary/default.hpp"

namespace talvane {

using radius::AttributeTypePtr;
using radius::CodeTable;
using radius::kStandardVendor;

LayeredDictionary::LayeredDictionary(std::shared_ptr<const radius::FreeRadiusDictionary> file,
                                     radius::DictionaryPtr builtIn)
    : file_(std::move(file)), builtIn_(std::move(builtIn)) {
  for (const auto& entry : file_->Attributes()) {
    const std::int64_t vendor = entry->VendorID;
    if (merged_.contains(vendor)) continue;
    const CodeTable* own = file_->CodesOf(vendor);
    if (own == nullptr) continue;
    CodeTable table = *own;
    if (const CodeTable* fallback = builtIn_->CodesOf(vendor)) {
      for (std::size_t code = 0; code < table.size(); ++code) {
        if (table[code].type == nullptr) table[code] = (*fallback)[code];
      }
    }
    merged_.emplace(vendor, table);
  }
}

AttributeTypePtr LayeredDictionary::AttributeByCode(std::int64_t code) const {
  AttributeTypePtr found = file_->AttributeByCode(code);
  return found ? found : builtIn_->AttributeByCode(code);
}

AttributeTypePtr LayeredDictionary::AttributeByName(std::string_view name) const {
  AttributeTypePtr found = file_->AttributeByName(name);
  return found ? found : builtIn_->AttributeByName(name);
}

AttributeTypePtr LayeredDictionary::VendorAttributeByCode(std::int64_t vendorId,
                                                          std::int64_t code) const {
  AttributeTypePtr found = file_->VendorAttributeByCode(vendorId, code);
  return found ? found : builtIn_->VendorAttributeByCode(vendorId, code);
}

std::int64_t LayeredDictionary::VendorID(std::string_view name) const {
  const std::int64_t found = file_->VendorID(name);
  return found >= 0 ? found : builtIn_->VendorID(name);
}

std::string LayeredDictionary::VendorName(std::int64_t vendorId) const {
  std::string found = file_->VendorName(vendorId);
  return found.empty() ? builtIn_->VendorName(vendorId) : found;
}

const CodeTable* LayeredDictionary::CodesOf(std::int64_t vendorId) const {
  const auto it = merged_.find(vendorId);
  return it != merged_.end() ? &it->second : builtIn_->CodesOf(vendorId);
}

namespace {

// Why an entry of the file cannot go into a request as typed text; "" when it can.
std::string unsendable(const radius::FreeRadiusDictionary& file,
                       const radius::FreeRadiusAttribute& entry) {
  if (entry.Parent) {
    return fmt::format("it is a sub-attribute of {}, which requests cannot carry yet",
                       entry.Parent->Name);
  }
  if (entry.Flags.encrypt != 0) {
    return fmt::format("its values are encrypted (encrypt={}), which requests cannot carry yet",
                       entry.Flags.encrypt);
  }
  if (entry.Flags.hasTag) return "its values are tagged (has_tag), which requests cannot carry yet";
  if (entry.VendorID != kStandardVendor) {
    const radius::VendorFormat format = file.FormatOf(entry.VendorID);
    if (format.typeOctets != 1 || format.lengthOctets != 1 || format.continuation) {
      return fmt::format("its vendor frames attributes as format={},{}{}, not 1,1",
                         format.typeOctets, format.lengthOctets, format.continuation ? ",c" : "");
    }
  }
  return {};
}

// The width in octets and the signedness of the FreeRADIUS integer types the
// built-in value classes do not hold.
struct IntegerType {
  std::string_view name;
  int octets;
  bool isSigned;
};
constexpr IntegerType kIntegerTypes[] = {
    {"byte", 1, false},  {"uint8", 1, false}, {"short", 2, false},     {"uint16", 2, false},
    {"signed", 4, true}, {"int32", 4, true},  {"integer64", 8, false}, {"uint64", 8, false}};

Result<radius::Octets> integerOctets(const radius::AttributeType& entry, const IntegerType& type,
                                     std::string_view text) {
  std::int64_t number = 0;
  bool fits = false;
  if (auto named = entry.EnumValue(text)) {
    number = *named;
    fits = true;
  } else if (type.octets == 8 && !type.isSigned) {
    std::uint64_t wide = 0;
    const auto [stop, problem] = std::from_chars(text.data(), text.data() + text.size(), wide);
    if (problem == std::errc() && stop == text.data() + text.size()) {
      radius::Octets out(8);
      for (int i = 7; i >= 0; --i, wide >>= 8) out[static_cast<std::size_t>(i)] = wide & 0xff;
      return out;
    }
  } else {
    const auto [stop, problem] = std::from_chars(text.data(), text.data() + text.size(), number);
    const std::int64_t low = type.isSigned ? std::numeric_limits<std::int32_t>::min() : 0;
    const std::int64_t high = type.isSigned ? std::numeric_limits<std::int32_t>::max()
                                            : (std::int64_t{1} << (8 * type.octets)) - 1;
    fits = problem == std::errc() && stop == text.data() + text.size() && number >= low &&
           number <= high;
  }
  if (!fits) {
    return fail(fmt::format("cannot parse {} attribute value: {}", type.name, text));
  }
  radius::Octets out(static_cast<std::size_t>(type.octets));
  auto bits = static_cast<std::uint64_t>(number);
  for (int i = type.octets - 1; i >= 0; --i, bits >>= 8) {
    out[static_cast<std::size_t>(i)] = bits & 0xff;
  }
  return out;
}

// "0x" and an even count of hexadecimal digits.
Result<radius::Octets> hexOctets(std::string_view text) {
  if (!text.starts_with("0x") || text.size() % 2 != 0) {
    return fail(fmt::format("octets are written as 0x and hexadecimal digits: {}", text));
  }
  radius::Octets out;
  for (std::size_t at = 2; at < text.size(); at += 2) {
    std::uint8_t octet = 0;
    const auto [stop, problem] = std::from_chars(text.data() + at, text.data() + at + 2, octet, 16);
    if (problem != std::errc() || stop != text.data() + at + 2) {
      return fail(fmt::format("octets are written as 0x and hexadecimal digits: {}", text));
    }
    out.push_back(octet);
  }
  return out;
}

}  // namespace

FileAttribute fileAttribute(const std::shared_ptr<const LayeredDictionary>& dictionary,
                            const std::string& name, const std::string& text) {
  const auto entry = dictionary->file().Entry(name);
  if (!entry) return {};
  if (std::string why = unsendable(dictionary->file(), *entry); !why.empty()) {
    return {nullptr, std::move(why)};
  }
  const auto raw = [&](Result<radius::Octets> octets) -> FileAttribute {
    if (!octets) return {nullptr, octets.error().text()};
    if (octets->size() > radius::kMaxAttributeValue) {
      return {nullptr, fmt::format("its value is {} octets, more than the {} an attribute holds",
                                   octets->size(), radius::kMaxAttributeValue)};
    }
    auto attribute =
        std::make_shared<radius::RawAttribute>(entry->Code, entry->VendorID, dictionary);
    attribute->SetData(std::move(*octets));
    return {attribute, {}};
  };
  for (const IntegerType& type : kIntegerTypes) {
    if (entry->TypeName == type.name) return raw(integerOctets(*entry, type, text));
  }
  if (entry->TypeName == "octets") return raw(hexOctets(text));
  if (radius::valueKindOf(entry->TypeName) == radius::ValueKind::Octets) {
    return {nullptr, fmt::format("its type {} cannot be typed as text yet", entry->TypeName)};
  }
  auto attribute = radius::attribute::NewWithValue(dictionary, entry->VendorID, entry->Code, text);
  if (!attribute) {
    const Error& error = attribute.error();
    return {nullptr, error.cause() != nullptr ? error.cause()->text() : error.text()};
  }
  return {std::move(*attribute), {}};
}

RadiusDictionaryState DictionarySetting::use(const std::string& path) {
  RadiusDictionaryState state{.Path = path};
  radius::DictionaryPtr chosen = radius::DefaultDictionary();
  if (!path.empty()) {
    auto loaded = radius::LoadFreeRadiusDictionary(path);
    if (!loaded) {
      state.Error = loaded.error().text();
    } else {
      auto layered = std::make_shared<const LayeredDictionary>(*loaded, chosen);
      std::set<std::string_view> seen;
      for (const auto& entry : (*loaded)->Attributes()) {
        if (unsendable(**loaded, *entry).empty() && seen.insert(entry->Name).second) {
          state.Names.push_back(entry->Name);
        }
      }
      chosen = std::move(layered);
    }
  }
  {
    const std::scoped_lock lock(mu_);
    state_ = std::move(state);
    current_ = std::move(chosen);
  }
  return this->state();
}

RadiusDictionaryState DictionarySetting::state() const {
  std::error_code ignored;
  const bool debian = std::filesystem::is_regular_file(kDebianDictionary, ignored);
  const std::scoped_lock lock(mu_);
  RadiusDictionaryState state = state_;
  state.Hint = debian ? kDebianDictionary : "";
  return state;
}

radius::DictionaryPtr DictionarySetting::current() const {
  const std::scoped_lock lock(mu_);
  return current_ ? current_ : radius::DefaultDictionary();
}

}  // namespace talvane
