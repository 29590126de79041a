#include "http_server/router.h"

namespace quillbox::http_server {

namespace {

// The path of an origin-form target ("/mcp?x") or of an absolute-form one ("http://host/mcp").
std::string_view path_of(std::string_view target) {
  if (const auto scheme_end = target.find("://");
      !target.starts_with('/') && scheme_end != std::string_view::npos) {
    const auto slash = target.find('/', scheme_end + 3);
    target = slash == std::string_view::npos ? "/" : target.substr(slash);
  }
  return target.substr(0, target.find('?'));
}

}  // namespace

bool routes_to_service(std::string_view target) {
  const auto path = path_of(target);
  return path == "/mcp" || path.starts_with("/mcp/");
}

}  // namespace quillbox::http_server
