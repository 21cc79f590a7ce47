// Building the IdP appliance client's access object from the page's form.
#pragma once

#include <vector>

#include "backend/idp/models.hpp"
#include "common/error.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane {

// An access object for the form's appliance: its host unchanged, port 443,
// HTTPS with the certificate chain and host name verified, the realm and
// credentials, and the form's time limit when it is a positive whole number
// of seconds (otherwise the client's default). `extra` options are applied
// last. The error is the client's, unchanged.
Result<vqaccess::VQAccess> newVQAccess(const RequestForm& form,
                                       std::vector<vqaccess::Option> extra = {});

}  // namespace talvane
