#pragma once
// The hosts that a `no_proxy` value sends directly, as curl reads it: entries separated by
// commas, blanks and tabs around them ignored, "*" for every host. An entry that is an IP
// address (IPv4, or IPv6 with or without brackets) exempts that one address; any other entry
// is a domain name, a leading "." optional, that exempts itself and the names below it. A host
// that is an IP address is therefore exempted only by an entry equal to it, never by a suffix
// ("0.0.1" does not exempt 127.0.0.1). Names compare without regard to ASCII case.

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::http_client {

class NoProxy {
 public:
  explicit NoProxy(std::string_view value);

  // Whether `host`, a name or an IP address without brackets, is reached directly.
  bool exempts(std::string_view host) const;

 private:
  bool all_ = false;
  // Lower case, without a leading ".".
  std::vector<std::string> names_;
  // Each address in one canonical spelling, so that "::1" and "[0::1]" are one entry.
  std::vector<std::string> addresses_;
};

}  // namespace quillbox::http_client
