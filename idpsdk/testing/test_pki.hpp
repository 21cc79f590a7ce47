// Certificates made at test time: a test CA and a server certificate, written
// as PEM files into a temporary folder that goes with the object. Tests only.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/testing/temp_dir.hpp"

namespace talvane::testkit {

// Each kind but Trusted gives a client that trusts caFile() one reason to refuse the connection:
// the name, the missing chain to the CA, the dates or the protocol version.
enum class ServerCertificate {
  Trusted,      // issued by the test CA for localhost, 127.0.0.1, 127.0.0.2 and ::1
  WrongHost,    // issued by the test CA for other.example only
  SelfSigned,   // for 127.0.0.1, signed by its own key, not by the test CA
  Expired,      // as Trusted, but its validity ended yesterday
  OutdatedTls,  // as Trusted, on a server that speaks TLS 1.0 and 1.1 only
};

// The constructor makes all keys and certificates, and the public methods after it are const, so
// several servers can share one object. Only the CA certificate is written to disk; the server's
// key and certificate are handed over in memory. The path from caFile() is good only while the
// object lives, since the destructor deletes the folder.
class TestPki {
 public:
  explicit TestPki(ServerCertificate kind = ServerCertificate::Trusted)
      : outdatedTls_(kind == ServerCertificate::OutdatedTls) {
    dir_ = talvane::testing::makeTemporaryFolder("talvane-pki");
    if (dir_.empty()) throw std::runtime_error("test PKI: no temporary folder");

    // A failed key generation leaves a null key. makeCertificate answers that with a null
    // certificate, so the one check after the switch covers keys and certificates alike.
    caKey_.reset(EVP_EC_gen("P-256"));
    // Null issuer arguments make the CA sign itself. It passes no alternative names, so it gets no
    // server extensions either.
    caCert_ = makeCertificate(caKey_.get(), "Talvane Test CA", nullptr, nullptr, 1,
                              "critical,CA:TRUE", "critical,keyCertSign,cRLSign", nullptr);
    serverKey_.reset(EVP_EC_gen("P-256"));
    switch (kind) {
      case ServerCertificate::Trusted:
      case ServerCertificate::OutdatedTls:
        serverCert_ = makeCertificate(serverKey_.get(), "localhost", caCert_.get(), caKey_.get(), 2,
                                      "critical,CA:FALSE", "critical,digitalSignature",
                                      "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:::1");
        break;
      case ServerCertificate::WrongHost:
        serverCert_ =
            makeCertificate(serverKey_.get(), "other.example", caCert_.get(), caKey_.get(), 3,
                            "critical,CA:FALSE", "critical,digitalSignature", "DNS:other.example");
        break;
      case ServerCertificate::SelfSigned:
        // The null issuer leaves the CA out: the certificate is its own issuer, and caFile() does
        // not vouch for it.
        serverCert_ =
            makeCertificate(serverKey_.get(), "127.0.0.1", nullptr, nullptr, 4, "critical,CA:FALSE",
                            "critical,digitalSignature", "DNS:localhost,IP:127.0.0.1,IP:::1");
        break;
      case ServerCertificate::Expired:
        // The last two arguments are seconds relative to now: valid from 172800 s ago until 86400
        // s ago, so it has been expired for one day.
        serverCert_ = makeCertificate(serverKey_.get(), "localhost", caCert_.get(), caKey_.get(), 5,
                                      "critical,CA:FALSE", "critical,digitalSignature",
                                      "DNS:localhost,IP:127.0.0.1,IP:::1", -2 * 86400, -86400);
        break;
    }
    if (!caCert_ || !serverCert_) throw std::runtime_error("test PKI: cannot make certificates");
    writeCertificate(caFile(), caCert_.get());
  }
  ~TestPki() {
    // With an error code, remove_all reports a failed deletion there instead of throwing out of a
    // destructor, which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  // The test CA's certificate (PEM).
  std::string caFile() const { return (dir_ / "ca.pem").string(); }
  // This pointer and the one from serverKey() are borrowed: the object keeps ownership, and the
  // caller must not free them.
  X509* serverCertificate() const { return serverCert_.get(); }
  EVP_PKEY* serverKey() const { return serverKey_.get(); }

  // Sets up a TLS server's context with the server certificate (and, for
  // OutdatedTls, only TLS 1.0 and 1.1, which need security level 0).
  bool setUpServer(SSL_CTX& ctx) const {
    // The certificate goes in first, so that OpenSSL checks the key against it and refuses a
    // mismatch. The context takes its own references to both.
    if (SSL_CTX_use_certificate(&ctx, serverCert_.get()) != 1 ||
        SSL_CTX_use_PrivateKey(&ctx, serverKey_.get()) != 1) {
      return false;
    }
    if (!outdatedTls_) return SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1;
    SSL_CTX_set_security_level(&ctx, 0);
    // The upper limit is what makes the server outdated: a client that insists on TLS 1.2 finds no
    // common version and the handshake fails.
    return SSL_CTX_set_min_proto_version(&ctx, TLS1_VERSION) == 1 &&
           SSL_CTX_set_max_proto_version(&ctx, TLS1_1_VERSION) == 1 &&
           SSL_CTX_set_cipher_list(&ctx, "DEFAULT:@SECLEVEL=0") == 1;
  }

 private:
  struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct FreeCert {
    void operator()(X509* cert) const { X509_free(cert); }
  };
  using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
  using Cert = std::unique_ptr<X509, FreeCert>;

  // Returns false when OpenSSL cannot build the extension from the text or cannot add it.
  // X509_add_ext stores a copy, so the local extension is freed whether or not adding worked; -1
  // appends it at the end.
  static bool addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (ext == nullptr) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
  }

  // Signed by issuerKey with issuer's name, or self-signed when issuer is null.
  static Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer,
                              EVP_PKEY* issuerKey, long serial, const char* basicConstraints,
                              const char* keyUsage, const char* altNames, long notBefore = -3600,
                              long notAfter = 7 * 24 * 3600) {
    if (key == nullptr) return nullptr;
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Both limits are offsets in seconds from now. The default start, one hour back, tolerates a
    // clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
    X509_set_pubkey(cert.get(), key);
    // This is the certificate's own name object, not a copy, so the entry added next changes the
    // certificate directly.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate acts as its own signer, so its subject must be filled in before it
    // is copied as the issuer.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells the extension code whose key identifiers to use: the signer's for the
    // authority, this certificate's for the subject.
    X509V3_set_ctx(&ctx, signer, cert.get(), nullptr, nullptr, 0);
    // The subject key identifier must come before the authority one: in a self-signed certificate
    // "keyid:always" looks up the identifier just added to the same certificate.
    bool ok = addExtension(cert.get(), &ctx, NID_basic_constraints, basicConstraints) &&
              addExtension(cert.get(), &ctx, NID_key_usage, keyUsage) &&
              addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash") &&
              addExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    if (altNames != nullptr) {
      ok = ok && addExtension(cert.get(), &ctx, NID_subject_alt_name, altNames) &&
           addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension; a later change
    // would invalidate it. X509_sign returns 0 on failure.
    if (!ok || X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0) {
      return nullptr;
    }
    return cert;
  }

  static void writeCertificate(const std::string& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("test PKI: cannot write " + path);
    PEM_write_X509(file, cert);
    std::fclose(file);
  }

  std::filesystem::path dir_;
  // Kept from the constructor because setUpServer runs later, when the kind is no longer at hand.
  bool outdatedTls_ = false;
  Key caKey_;
  Cert caCert_;
  Key serverKey_;
  Cert serverCert_;
};

}  // namespace talvane::testkit
