/*
 * Makes TLS files by running the openssl command. The constructor creates a P-256 CA key and
 * certificate in the given folder. server_files makes a fresh key, a signing request and an
 * extension file holding the subject alternative names, then signs with the CA. self_signed_files
 * makes a certificate in one step. A process-wide counter names each set, and
 * test_certificate_authority makes the folder and the CA on first use.
 */
#include "support/test_certificates.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stdlib.h>

namespace quillbox::test {
namespace {

void run(const std::string& command) {
  // Output is discarded; any nonzero status from the shell throws with the command that failed.
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("openssl failed: " + command);
  }
}

std::string next_name(const std::string& folder) {
  // Atomic so calls from several threads still get distinct names: server1, server2 and so on.
  static std::atomic<int> counter{0};
  return fmt::format("{}/server{}", folder, ++counter);
}

// -nodes leaves each private key unencrypted, so it loads without a passphrase.
constexpr std::string_view new_key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(std::string folder)
    : folder_(std::move(folder)), ca_certificate_(folder_ + "/ca.pem"),
      ca_key_(folder_ + "/ca.key") {
  run(fmt::format("openssl req -x509 {} -keyout {} -out {} -days 2 -subj '/CN=Quillbox Test CA' "
                  "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign",
                  new_key, ca_key_, ca_certificate_));
}

TlsFiles TestCertificateAuthority::server_files(std::string_view subject_alt_names) const {
  const auto name = next_name(folder_);
  run(fmt::format("openssl req {} -keyout {}.key -out {}.csr -subj /CN=gateway", new_key, name,
                  name));
  std::ofstream(name + ".ext") << "subjectAltName=" << subject_alt_names << "\n";
  // -CAcreateserial keeps a serial file beside the CA certificate in the same folder, and -extfile
  // adds the names from the .ext file.
  run(fmt::format("openssl x509 -req -in {0}.csr -CA {1} -CAkey {2} -CAcreateserial -days 2 "
                  "-out {0}.pem -extfile {0}.ext",
                  name, ca_certificate_, ca_key_));
  return {name + ".pem", name + ".key"};
}

TlsFiles TestCertificateAuthority::self_signed_files(std::string_view subject_alt_names) const {
  const auto name = next_name(folder_);
  run(fmt::format("openssl req -x509 {} -keyout {}.key -out {}.pem -days 2 -subj /CN=gateway "
                  "-addext subjectAltName={}",
                  new_key, name, name, subject_alt_names));
  return {name + ".pem", name + ".key"};
}

const TestCertificateAuthority& test_certificate_authority() {
  static std::string folder;
  // Function-local statics are initialized once, even under concurrent first calls. folder is
  // static so that the atexit lambda, which cannot capture, can reach it.
  static const TestCertificateAuthority authority([] {
    folder = (std::filesystem::temp_directory_path() / "quillbox-tls-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, hence the writable buffer.
    if (!mkdtemp(folder.data())) throw std::runtime_error("no temporary folder");
    std::atexit([] {
      std::error_code ignored;
      // The error_code overload keeps a failed removal at exit from throwing.
      std::filesystem::remove_all(folder, ignored);
    });
    return folder;
  }());
  return authority;
}

}  // namespace quillbox::test
