// Building the IdP appliance client's access object from the page's form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/idp/models.hpp"
#include "common/error.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane {

// Where the appliance listens, from the form's host field: a bare host as
// it stands, optionally written "https://host", with a trailing "/" or with
// ":port" ("[v6]:port" for an IPv6 literal). "http://" and a path are refused.
struct ApplianceAddress {
  std::string Host;  // as it goes into the address
  std::int64_t Port = 443;
};
Result<ApplianceAddress> parseApplianceHost(std::string_view text);

// An access object for the form's appliance: its host and port as
// parseApplianceHost reads them (443 when none is written), HTTPS with the certificate chain and
// host name verified, the realm and credentials, and the form's time limit: an empty one takes the
// client's default, anything but 1 to 600 seconds is refused. `extra` options are applied last.
// Other errors are the host field's or the client's, unchanged.
Result<vqaccess::VQAccess> newVQAccess(const RequestForm& form,
                                       std::vector<vqaccess::Option> extra = {});

}  // namespace talvane
