#include "backend/idp/idp_access.hpp"

#include <chrono>

#include "backend/form_numbers.hpp"

namespace talvane {

Result<vqaccess::VQAccess> newVQAccess(const RequestForm& form,
                                       std::vector<vqaccess::Option> extra) {
  std::vector<vqaccess::Option> options = {
      vqaccess::WithHost(form.ApplianceHost),
      vqaccess::WithPort(443),
      vqaccess::WithSSL(true),
      vqaccess::WithSelfSignedCert(false),
      vqaccess::WithRealm(form.Realm),
      vqaccess::WithAppCredentials(form.AppID, form.AppKey),
  };
  if (!form.Timeout.empty()) {
    Result<std::chrono::seconds> seconds = timeoutSeconds(form.Timeout);
    if (!seconds) return fail(std::move(seconds.error()));
    options.push_back(vqaccess::WithTimeout(*seconds));
  }
  options.insert(options.end(), extra.begin(), extra.end());
  return vqaccess::New(options);
}

}  // namespace talvane
