#pragma once
// The body of an answer as it is read: its bytes in a std::string, never longer than
// `answer_body_limit` (the parser refuses a longer one). A string left to grow by itself
// doubles its capacity, copying what it holds each time: near the limit it holds the old bytes
// and their copy at once, about twice the limit. Here a body of announced length gets exactly
// that much room, and one of unknown length grows by doubling only while that stays within half
// the limit, then at once to the limit: reading an answer never holds much more than the limit.
// Internal to the client module.

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillbox::http_client::detail {

// An answer body is not buffered beyond this; reading a longer one fails.
inline constexpr std::uint64_t answer_body_limit = 256ull * 1024 * 1024;

// The capacity to give a body that must now hold `needed` bytes (at most the limit) and has
// room for `capacity`.
std::size_t grown_capacity(std::size_t capacity, std::size_t needed);

// A Beast body type; only read, never written.
struct AnswerBody {
  using value_type = std::string;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>& /*head*/, value_type& body)
        : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& error) {
      // The parser has refused a length past the limit already.
      if (length) body_.reserve(static_cast<std::size_t>(*length));
      error = {};
    }

    template <class Buffers>
    std::size_t put(const Buffers& buffers, boost::beast::error_code& error) {
      const auto size = boost::asio::buffer_size(buffers);
      const auto needed = body_.size() + size;
      if (needed > body_.capacity()) body_.reserve(grown_capacity(body_.capacity(), needed));
      for (auto it = boost::asio::buffer_sequence_begin(buffers);
           it != boost::asio::buffer_sequence_end(buffers); ++it) {
        const boost::asio::const_buffer part = *it;
        body_.append(static_cast<const char*>(part.data()), part.size());
      }
      error = {};
      return size;
    }

    void finish(boost::beast::error_code& error) { error = {}; }

   private:
    value_type& body_;
  };
};

}  // namespace quillbox::http_client::detail
