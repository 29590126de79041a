#pragma once
// What the HTTP server calls for the answer to every request that its router hands on. One
// handler serves every connection at once, each from the connection's own executor.

#include "http_server/answer.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::http_server {

class Handler {
 public:
  virtual ~Handler() = default;

  virtual boost::asio::awaitable<Answer> handle(const Request& request) = 0;
};

}  // namespace quillbox::http_server
