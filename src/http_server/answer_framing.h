#pragma once
// The bytes of an answer as they go out: the head (status line, fields in their order, blank
// line) and the framing of a chunked body. They are appended to a text the connection keeps
// from answer to answer, so that framing an answer allocates nothing once that text has grown.

#include <boost/beast/http/message.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace quillbox::http_server {

// What follows a chunk's data; with the body's end (the last chunk, no trailer) after it.
inline constexpr std::string_view chunk_end = "\r\n";
inline constexpr std::string_view chunk_end_and_last_chunk = "\r\n0\r\n\r\n";
// The body's end when no chunk is waiting to be closed.
inline constexpr std::string_view last_chunk = "0\r\n\r\n";

void append_head(std::string& bytes, const boost::beast::http::response_header<>& head);

// The size line in front of a chunk of `size` bytes: lower-case hexadecimal, no extensions.
void append_chunk_size(std::string& bytes, std::size_t size);

}  // namespace quillbox::http_server
