#pragma once
// What the HTTP server calls for the answer to every request that its router hands on. One
// handler serves every connection at once, each from the connection's own executor.

#include "http_server/answer.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace quillbox::http_server {

// Where the work behind an answer ran, when the handler knows it: the executor of the state
// that the request went to. A connection whose requests keep going to one executor other than
// its own moves there (see home_streak.h). Left empty, it says nothing.
struct WorkHome {
  boost::asio::any_io_executor executor;
};

class Handler {
 public:
  virtual ~Handler() = default;

  virtual boost::asio::awaitable<Answer> handle(const Request& request, WorkHome& home) = 0;
};

}  // namespace quillbox::http_server
