/*
 * Layers a FreeRADIUS dictionary file over the built-in one, turns a typed name and value into an
 * attribute framed as the file asks, and keeps the setting that says which dictionary is in use.
 * DictionarySetting::use loads the file, wraps it in a LayeredDictionary and swaps it in under a
 * mutex that state() and current() also take. A lookup by name or code asks the file first and
 * falls back to the built-in dictionary on a miss. The same sendability check decides which names
 * are listed and which attributes are refused.
 */
#include "backend/radius/dictionary_setting.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "radiuslib/attribute/framed.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/dictionary/value_text.hpp"

namespace talvane {

using radius::AttributeTypePtr;
using radius::CodeTable;
using radius::kStandardVendor;

LayeredDictionary::LayeredDictionary(std::shared_ptr<const radius::FreeRadiusDictionary> file,
                                     radius::DictionaryPtr builtIn)
    : file_(std::move(file)), builtIn_(std::move(builtIn)) {
  // Builds one merged table per vendor the file has attributes for. It reads file_ and not the
  // parameter, which has been moved from by now.
  for (const auto& entry : file_->Attributes()) {
    const std::int64_t vendor = entry->VendorID;
    if (merged_.contains(vendor)) continue;
    const CodeTable* own = file_->CodesOf(vendor);
    if (own == nullptr) continue;
    CodeTable table = *own;
    if (const CodeTable* fallback = builtIn_->CodesOf(vendor)) {
      // Only codes the file leaves open take the built-in entry: a file that defines just 240 for
      // the standard vendor still answers 12 from the built-in table.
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
  // A negative number means the name is unknown, so 0 and above counts as found in the file.
  const std::int64_t found = file_->VendorID(name);
  return found >= 0 ? found : builtIn_->VendorID(name);
}

std::string LayeredDictionary::VendorName(std::int64_t vendorId) const {
  std::string found = file_->VendorName(vendorId);
  return found.empty() ? builtIn_->VendorName(vendorId) : found;
}

const CodeTable* LayeredDictionary::CodesOf(std::int64_t vendorId) const {
  // The returned pointer leads into merged_, which is filled in the constructor only, so it holds
  // as long as this dictionary lives.
  const auto it = merged_.find(vendorId);
  return it != merged_.end() ? &it->second : builtIn_->CodesOf(vendorId);
}

radius::VendorFormat LayeredDictionary::FormatOf(std::int64_t vendorId) const {
  return file_->FormatOf(vendorId);
}

namespace {

// Why an entry of the file cannot go into a request as typed text; "" when it can.
std::string unsendable(const radius::FreeRadiusAttribute& entry) {
  if (radius::values::holdsAttributes(entry.TypeName)) {
    return fmt::format("it is a {} attribute, which holds others: send those by their names",
                       entry.TypeName);
  }
  if (entry.Flags.isVirtual) return "it is virtual: FreeRADIUS computes it, it never goes out";
  // The type of a standard attribute is one octet on the wire, so a top-level code of 240 passes
  // and 1040 is refused. Children and vendor attributes are not held to this limit.
  if (!entry.Parent && entry.VendorID == kStandardVendor && entry.Code > 255) {
    return "it is one of FreeRADIUS's internal attributes, which never go out";
  }
  return {};
}

}  // namespace

FileAttribute fileAttribute(const std::shared_ptr<const LayeredDictionary>& dictionary,
                            const std::string& name, const std::string& text) {
  const radius::FreeRadiusDictionary& file = dictionary->file();
  // "Tunnel-Type:1" names Tunnel-Type with tag 1.
  std::optional<int> tag;
  // The whole name is tried before it is split, so an entry whose own name contains a colon is
  // still found.
  auto entry = file.Entry(name);
  if (!entry) {
    const radius::TaggedName tagged = radius::splitTag(name);
    if (tagged.tag) {
      entry = file.Entry(tagged.name);
      tag = tagged.tag;
    }
  }
  if (!entry) return {};
  if (std::string why = unsendable(*entry); !why.empty()) return {nullptr, std::move(why)};
  auto made = radius::FramedAttribute::Make(dictionary->fileShared(), entry, tag, text);
  if (!made) return {nullptr, made.error().text()};
  (*made)->SetDictionary(dictionary);
  return {std::move(*made), {}};
}

RadiusDictionaryState DictionarySetting::use(const std::string& path) {
  RadiusDictionaryState state{.Path = path};
  // Starts from the built-in dictionary, so an empty path or a failed load ends with it in use.
  radius::DictionaryPtr chosen = radius::DefaultDictionary();
  if (!path.empty()) {
    auto loaded = radius::LoadFreeRadiusDictionary(path);
    if (!loaded) {
      state.Error = loaded.error().text();
    } else {
      auto layered = std::make_shared<const LayeredDictionary>(*loaded, chosen);
      std::set<std::string_view> seen;
      for (const auto& entry : (*loaded)->Attributes()) {
        // Names are offered once each, and only if fileAttribute would not refuse the entry
        // outright. The set holds views into the entries, which the loaded file keeps alive during
        // the loop.
        if (unsendable(*entry).empty() && seen.insert(entry->Name).second) {
          state.Names.push_back(entry->Name);
        }
      }
      chosen = std::move(layered);
    }
  }
  {
    // Loading is finished before the lock is taken, so readers wait only for the swap, and state_
    // and current_ change together.
    const std::scoped_lock lock(mu_);
    state_ = std::move(state);
    current_ = std::move(chosen);
  }
  // Called after the lock is released, because state() takes mu_ again and a std::mutex cannot be
  // locked twice by one thread.
  return this->state();
}

RadiusDictionaryState DictionarySetting::state() const {
  std::error_code ignored;
  // With the error code given, a path that cannot be examined counts as absent instead of
  // throwing. The disk is asked before the lock is taken.
  const bool debian = std::filesystem::is_regular_file(kDebianDictionary, ignored);
  const std::scoped_lock lock(mu_);
  RadiusDictionaryState state = state_;
  state.Hint = debian ? kDebianDictionary : "";
  return state;
}

radius::DictionaryPtr DictionarySetting::current() const {
  const std::scoped_lock lock(mu_);
  // current_ is null until use() has run. The shared pointer handed out keeps its dictionary alive
  // after a later use() replaces it.
  return current_ ? current_ : radius::DefaultDictionary();
}

}  // namespace talvane
