#pragma once
// The count of a chunked body's framing against the cap of the head it came with: every
// chunk-size line adds its extensions and its fixed framing, and the parser fails once the head
// and these lines together pass the cap. The parser keeps only a reference to its chunk
// callback, and a connection keeps its parser from one request to the next, so the count lives
// beside the parser rather than in the function that reads a request.

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>

namespace quillbox::http_server {

class ChunkLineCount {
 public:
  // The hexadecimal size and the line ends of a chunk-size line, besides its extensions.
  static constexpr std::size_t line_framing = 18;

  // Starts the count of one request, whose head took `head_bytes` of `cap`.
  void start(std::size_t head_bytes, std::size_t cap) {
    counted_ = head_bytes;
    cap_ = cap;
  }

  void operator()(std::uint64_t, boost::beast::string_view extensions,
                  boost::system::error_code& failure) {
    counted_ += extensions.size() + line_framing;
    if (counted_ > cap_) failure = boost::beast::http::error::header_limit;
  }

 private:
  std::size_t counted_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace quillbox::http_server
