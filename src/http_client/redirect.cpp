#include "http_client/redirect.h"

#include <algorithm>

namespace quillbox::http_client::detail {
namespace {

void drop_headers(std::vector<Header>& headers, std::string_view name) {
  std::erase_if(headers, [name](const Header& header) { return has_name(header, name); });
}

}  // namespace

bool is_followed_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Hop> follow_redirect(const Hop& hop, unsigned status, std::string_view location) {
  const auto resolved = resolve_location(hop.address, location);
  if (!resolved) return std::nullopt;
  auto parsed = parse_address(*resolved);
  if (!parsed) return std::nullopt;
  Hop next{hop.method, std::move(*parsed), hop.headers, hop.body};
  if (hop.method == Method::post && status <= 303) {
    next.method = Method::get;
    next.body.reset();
    drop_headers(next.headers, "content-type");
  }
  if (!same_origin(hop.address, next.address)) drop_headers(next.headers, "authorization");
  return next;
}

}  // namespace quillbox::http_client::detail
