// Building the IdP appliance client's access object from the page's form.
#pragma once

#include <vector>

#include "backend/idp/models.hpp"
#include "common/error.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane {

// An access object for the form's appliance: its host unchanged, port 443,
// HTTPS with the certificate chain and host name verified, the realm and
// credentials, and the form's time limit: an empty one takes the client's
// default, anything but 1 to 600 seconds is refused. `extra` options are
// applied last. Other errors are the client's, unchanged.
Result<vqaccess::VQAccess> newVQAccess(const RequestForm& form,
                                       std::vector<vqaccess::Option> extra = {});

}  // namespace talvane
