// Building an Access-Request.
#pragma once

#include <string_view>

#include "radiuslib/packet/packet.hpp"

namespace talvane::radius::packet {

// An Access-Request (identifier fixed now) with User-Name and the password
// that EncodeRequest will hide.
Packet NewAccessRequest(std::string_view userName, std::string_view password,
                        DictionaryPtr dictionary);

// Replaces every User-Name with one holding the name, at the end of the list.
void SetUserName(Packet& packet, std::string_view userName);

// Stores the clear password; EncodeRequest makes the attribute. Empty: none.
void SetPassword(Packet& packet, std::string_view password);

}  // namespace talvane::radius::packet
