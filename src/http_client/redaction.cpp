#include "http_client/redaction.h"

namespace quillbox::http_client {

std::string redact_password(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  const auto authority_start = scheme_end + 3;
  const auto authority_end =
      std::min(address.find_first_of("/?#", authority_start), address.size());
  const auto authority = address.substr(authority_start, authority_end - authority_start);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::string(address);
  std::string redacted(address.substr(0, authority_start + colon + 1));
  redacted += "***";
  redacted += address.substr(authority_start + at);
  return redacted;
}

}  // namespace quillbox::http_client
