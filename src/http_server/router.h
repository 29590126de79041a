#pragma once
// A handler mounted at a path: it answers the requests whose target is the path itself, the
// path with a trailing slash, or any path below it ("/api", "/api/", "/api/x", not "/apix").
// Every other target is the router's own 404 with an empty body.

#include "http_server/handler.h"

#include <memory>
#include <string>
#include <string_view>

namespace quillbox::http_server {

struct Mount {
  std::string path;  // begins with "/" and does not end with one
  std::shared_ptr<Handler> handler;
};

// True when `target`, in origin form ("/api?x") or absolute form ("http://host/api"), is
// under `path`.
bool is_under(std::string_view target, std::string_view path);

}  // namespace quillbox::http_server
