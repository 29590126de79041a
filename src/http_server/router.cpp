#include "http_server/router.h"

namespace quillbox::http_server {

namespace {

// The path of an origin-form target ("/api?x") or of an absolute-form one ("http://host/api").
std::string_view path_of(std::string_view target) {
  if (const auto scheme_end = target.find("://");
      !target.starts_with('/') && scheme_end != std::string_view::npos) {
    const auto slash = target.find('/', scheme_end + 3);
    target = slash == std::string_view::npos ? "/" : target.substr(slash);
  }
  return target.substr(0, target.find('?'));
}

}  // namespace

bool is_under(std::string_view target, std::string_view path) {
  const auto asked = path_of(target);
  return asked.starts_with(path) && (asked.size() == path.size() || asked[path.size()] == '/');
}

}  // namespace quillbox::http_server
