#pragma once
// The messages a handler of the HTTP server deals in: the request as read, whole, and its
// answer, which is a message with a body, a head whose body is streamed after it, or none at
// all. The connection sets the version and keep-alive of every answer, and the framing of a
// streamed body. A request's fields take their memory from a resource the connection holds and
// reuses from request to request; a request made anywhere else takes it from the heap.

#include "http_server/body_source.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <memory_resource>
#include <variant>

namespace quillbox::http_server {

using RequestFields = boost::beast::http::basic_fields<std::pmr::polymorphic_allocator<char>>;
using Request = boost::beast::http::request<boost::beast::http::string_body, RequestFields>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// An answer whose body is written piece by piece after the head.
struct StreamedAnswer {
  boost::beast::http::response<boost::beast::http::empty_body> head;
  std::unique_ptr<BodySource> body;
  // Set when the body's first piece is expected soon (the answer to a request): the head then
  // waits for it, or for an empty piece when the source gives up waiting, and leaves in the
  // same write, with the body's end when that piece ends it. Otherwise the head leaves at once,
  // for a client that waits for it to know the stream is open.
  bool head_waits_for_first_piece = false;
};

// The connection is closed without an answer.
struct NoAnswer {};

using Answer = std::variant<Response, StreamedAnswer, NoAnswer>;

}  // namespace quillbox::http_server
