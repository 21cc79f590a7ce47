// The IdP appliance test operations: each builds a fresh access object from
// the page's form, calls one endpoint and answers the appliance's record or
// the client's error text. Besides, the last request's details (address,
// headers, string to sign, status, time) are kept for the page, with the
// form's secrets masked.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/idp/models.hpp"
#include "common/error.hpp"
#include "idpsdk/model/response/response.hpp"
#include "idpsdk/vqaccess.hpp"

namespace talvane {

class IdpOperations {
 public:
  Result<vqaccess::response::ResponseObject> ValidateUser(RequestForm form);
  Result<vqaccess::response::ResponseObject> ValidatePassword(RequestForm form);
  Result<vqaccess::response::ResponseObject> ValidatePin(RequestForm form);
  Result<vqaccess::response::ValidateOTPResponse> ValidateOtp(RequestForm form);
  // The form's "password" is the YubiKey's one-time password.
  Result<vqaccess::response::ResponseObject> ValidateYubikey(RequestForm form);
  Result<vqaccess::response::FactorsResponse> GetFactors(RequestForm form);
  Result<vqaccess::response::ResponseObject> GetUserProfile(RequestForm form);

  // The last operation's request; Available is false before the first one
  // and when the last operation sent nothing.
  IdpRequestDetails GetIdpRequestDetails() const;

  // Tests only: requests go to this port instead of 443 and trust this CA
  // file instead of the system's roots.
  struct TestTransport {
    std::int64_t port = 443;
    std::string caFile;
  };
  void setTransportForTests(std::optional<TestTransport> transport);

 private:
  template <class Answer, class Call>
  Result<Answer> run(std::string_view name, const RequestForm& form, bool logAnswer, Call call);
  void remember(IdpRequestDetails details);

  mutable std::mutex mu_;  // guards the two members below
  IdpRequestDetails details_;
  std::optional<TestTransport> testTransport_;
};

// The form as "{v1 v2 ... v10}" in member order, its secrets masked.
std::string renderMasked(const RequestForm& form);

}  // namespace talvane
