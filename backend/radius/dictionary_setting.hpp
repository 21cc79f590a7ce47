// The administrator's own dictionary: a FreeRADIUS dictionary file named in
// the preferences, read before the built-in dictionary, which still answers
// every name and code the file does not define.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/radius/models.hpp"
#include "common/error.hpp"
#include "radiuslib/attribute/attribute.hpp"
#include "radiuslib/dictionary/dictionary.hpp"
#include "radiuslib/dictionary/freeradius.hpp"

namespace talvane {

// Where Debian's freeradius-common puts the server's dictionary.
inline constexpr const char* kDebianDictionary = "/usr/share/freeradius/dictionary";

// The file's entries first, then the built-in dictionary's.
class LayeredDictionary final : public radius::Dictionary {
 public:
  LayeredDictionary(std::shared_ptr<const radius::FreeRadiusDictionary> file,
                    radius::DictionaryPtr builtIn);

  radius::AttributeTypePtr AttributeByCode(std::int64_t code) const override;
  radius::AttributeTypePtr AttributeByName(std::string_view name) const override;
  radius::AttributeTypePtr VendorAttributeByCode(std::int64_t vendorId,
                                                 std::int64_t code) const override;
  std::int64_t VendorID(std::string_view name) const override;
  std::string VendorName(std::int64_t vendorId) const override;
  const radius::CodeTable* CodesOf(std::int64_t vendorId) const override;
  radius::VendorFormat FormatOf(std::int64_t vendorId) const override;

  const radius::FreeRadiusDictionary& file() const { return *file_; }
  const std::shared_ptr<const radius::FreeRadiusDictionary>& fileShared() const { return file_; }

 private:
  std::shared_ptr<const radius::FreeRadiusDictionary> file_;
  radius::DictionaryPtr builtIn_;
  // Per vendor the file defines: its codes over the built-in ones.
  std::map<std::int64_t, radius::CodeTable> merged_;
};

// The attribute named `name` ("Name:tag" for a tag) with its value from
// `text`, framed as the file's entry asks (types, tags, hiding, the parents
// of a child, the vendor's layout), or why it cannot be sent. Null with no
// reason when the file does not define the name.
struct FileAttribute {
  radius::AttributePtr attribute;
  std::string refusal;
};
FileAttribute fileAttribute(const std::shared_ptr<const LayeredDictionary>& dictionary,
                            const std::string& name, const std::string& text);

// The dictionary the RADIUS test uses, as the preferences name it.
class DictionarySetting {
 public:
  // Reads `path` ("" for none). A file that does not load leaves the
  // built-in dictionary in use, and the state names the file's line and why.
  // States carry the hint of the moment.
  RadiusDictionaryState use(const std::string& path);
  RadiusDictionaryState state() const;
  // The dictionary in use: the layered one, or the built-in.
  radius::DictionaryPtr current() const;

 private:
  mutable std::mutex mu_;
  RadiusDictionaryState state_;
  radius::DictionaryPtr current_;
};

}  // namespace talvane
