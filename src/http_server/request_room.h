#pragma once
// The room a connection keeps for the requests it reads, one at a time: the parser of the
// request being read, the memory of its fields, and its body's text. A request's fields are
// laid out one after another in a block of the connection's own, with blocks from the heap
// only for a head that outgrows it, and are all given back at once when the request is done
// with; the body's text keeps its room for the next request, up to a bound. A kept-alive
// connection so reads a request of the usual size without a heap allocation per field or for
// its body.

#include "http_server/answer.h"
#include "http_server/chunk_line_count.h"

#include <boost/beast/http/parser.hpp>

#include <array>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <string>

namespace quillbox::http_server {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body,
                                                         std::pmr::polymorphic_allocator<char>>;

// Room for the fields of a head of the usual size, about twenty headers.
inline constexpr std::size_t fields_block_size = 2048;
// The largest room a body's text keeps from one request to the next: more would stay held by a
// connection that once carried a large body, for as long as it lives.
inline constexpr std::size_t kept_body_capacity = 16 * 1024;

class RequestRoom {
 public:
  RequestRoom();
  RequestRoom(const RequestRoom&) = delete;
  RequestRoom& operator=(const RequestRoom&) = delete;

  // A fresh parser for the next request, its body's text empty. The request before it is
  // dropped as by `clear`.
  RequestParser& next_parser();

  // The request the current parser reads; only after `next_parser`.
  Request& request() { return parser_->get(); }

  // Drops the request read last, and every reference into it, and gives its fields' memory back.
  void clear();

  // The chunk callback of the current parser, which keeps only a reference to it.
  ChunkLineCount& chunk_lines() { return chunk_lines_; }

 private:
  alignas(std::max_align_t) std::array<std::byte, fields_block_size> fields_block_;
  std::pmr::monotonic_buffer_resource fields_memory_;
  std::string spare_body_;
  ChunkLineCount chunk_lines_;
  // Last, so that the request is gone before the memory its fields live in.
  std::optional<RequestParser> parser_;
};

}  // namespace quillbox::http_server
