/*
 * Turns a form's fields into an Access-Request and adds named attributes to it or to another
 * request. The dictionary chosen at the start travels in the packet as its Dict, and the attribute
 * step reads it back from there. Each name is tried in the dictionary file's layer first, if there
 * is one, then in the packet's own lookup. A refused attribute never fails the request: it is
 * dropped, and reported with a reason if the caller passed a list.
 */
#include "backend/radius/request_builder.hpp"

#include <fmt/format.h>

#include "backend/radius/dictionary_setting.hpp"
#include "radiuslib/dictionary/default.hpp"
#include "radiuslib/packet/access.hpp"

namespace talvane {
namespace {

// Why AddAttributeByName refused the attribute, in words for the screen.
std::string leftOutReason(const radius::Dictionary& dictionary, const std::string& name,
                          const Error& error) {
  const radius::AttributeTypePtr entry = dictionary.AttributeByName(name);
  if (!entry) return "the dictionary has no attribute of this name";
  // Tested before the value kind, so Tunnel-Password gets this reason whatever its type name is.
  if (entry->VendorID == radius::kStandardVendor && entry->Code == radius::kTunnelPasswordType) {
    return "only servers send Tunnel-Password, salt-encrypted (RFC 2868 §3.5)";
  }
  if (radius::valueKindOf(entry->TypeName) == radius::ValueKind::Octets) {
    return fmt::format("its values are raw octets ({}), which cannot be typed as text",
                       entry->TypeName);
  }
  // "setting value for attribute 6: cannot parse integer attribute value: x"
  return error.cause() != nullptr ? error.cause()->text() : error.text();
}

}  // namespace

radius::Packet buildAccessRequest(const std::string& userName, const std::string& password,
                                  const std::map<std::string, std::string>& attributes,
                                  radius::AttributePtr state,
                                  std::vector<RadiusLeftOutAttribute>* leftOut,
                                  radius::DictionaryPtr dictionary) {
  if (!dictionary) dictionary = radius::DefaultDictionary();
  radius::Packet request = radius::packet::NewAccessRequest(userName, password, dictionary);
  addExtraAttributes(request, attributes, leftOut);
  if (state) request.AddAttribute(std::move(state));
  return request;
}

void addExtraAttributes(radius::Packet& request,
                        const std::map<std::string, std::string>& attributes,
                        std::vector<RadiusLeftOutAttribute>* leftOut) {
  // Null for a dictionary without a file layer; every name then goes straight to
  // AddAttributeByName.
  const auto layered = std::dynamic_pointer_cast<const LayeredDictionary>(request.Dict);
  // The map yields names in sorted order, so NAS-Port is added before Service-Type however they
  // were entered.
  for (const auto& [name, value] : attributes) {
    if (layered) {
      FileAttribute fromFile = fileAttribute(layered, name, value);
      if (fromFile.attribute) {
        request.AddAttribute(std::move(fromFile.attribute));
        continue;
      }
      // A refusal is final even without a list to report it in; only a result with neither
      // attribute nor refusal falls through to the lookup below.
      if (!fromFile.refusal.empty()) {
        if (leftOut != nullptr) leftOut->push_back({name, std::move(fromFile.refusal)});
        continue;
      }
    }
    // The attribute is added in the initializer, so a null leftOut silences only the report.
    if (auto added = request.AddAttributeByName(name, value); !added && leftOut != nullptr) {
      leftOut->push_back({name, leftOutReason(*request.Dict, name, added.error())});
    }
  }
}

}  // namespace talvane
