/*
 * Builds an Access-Request and lets its user name and password be set again; the name becomes an
 * attribute at once, while the password stays a plain field.
 */
#include "radiuslib/packet/access.hpp"

#include "radiuslib/attribute/string.hpp"

namespace talvane::radius::packet {

Packet NewAccessRequest(std::string_view userName, std::string_view password,
                        DictionaryPtr dictionary) {
  Packet packet = New(kAccessRequest, std::move(dictionary));
  SetUserName(packet, userName);
  SetPassword(packet, password);
  return packet;
}

void SetUserName(Packet& packet, std::string_view userName) {
  // Without this removal a second call would leave two User-Name attributes.
  packet.RemoveAttributes(kUserNameType);
  packet.AddAttribute(attribute::NewStringAttribute(kUserNameType, userName, packet.Dict));
}

void SetPassword(Packet& packet, std::string_view password) { packet.password = password; }

}  // namespace talvane::radius::packet
