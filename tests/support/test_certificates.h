#pragma once
// A certificate authority and server certificates made at run time with the `openssl`
// command, in a temporary folder removed at exit, so no private key is ever committed. The
// CA is made once per process; each server certificate names the hosts it is valid for.
//
//   const auto& ca = test_certificate_authority();
//   FakeGateway gateway(ca.server_files("IP:127.0.0.1,DNS:localhost"));

#include "support/fake_gateway.h"

#include <string>
#include <string_view>

namespace quillbox::test {

class TestCertificateAuthority {
 public:
  // The CA's certificate, for SSL_CERT_FILE.
  const std::string& certificate_file() const { return ca_certificate_; }
  // A new key and certificate signed by this CA with `subject_alt_names` (openssl's syntax,
  // "IP:127.0.0.1,DNS:localhost").
  TlsFiles server_files(std::string_view subject_alt_names) const;
  // A new key and a self-signed certificate that no trusted CA vouches for.
  TlsFiles self_signed_files(std::string_view subject_alt_names) const;

  explicit TestCertificateAuthority(std::string folder);

 private:
  std::string folder_;
  std::string ca_certificate_;
  std::string ca_key_;
};

const TestCertificateAuthority& test_certificate_authority();

}  // namespace quillbox::test
