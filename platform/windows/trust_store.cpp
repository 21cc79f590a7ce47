/*
 * Collects the certificates of the Windows ROOT store as DER bytes, one string each; a store that
 * cannot be opened gives an empty list.
 */
#include "platform/trust_store.hpp"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

namespace talvane::platform {

std::vector<std::string> systemRootCertificates() {
  std::vector<std::string> roots;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return roots;
  // Each call frees the context passed in, so a finished loop leaves none to free.
  for (PCCERT_CONTEXT cert = nullptr;
       (cert = CertEnumCertificatesInStore(store, cert)) != nullptr;) {
    if (cert->dwCertEncodingType & X509_ASN_ENCODING) {
      roots.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    }
  }
  CertCloseStore(store, 0);
  return roots;
}

}  // namespace talvane::platform
