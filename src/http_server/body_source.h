#pragma once
// The body of a streamed answer, produced piece by piece while the connection writes it. The
// connection writes each piece as soon as it is given and waits for the next as long as the
// source likes; only writes are timed.

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillbox::http_server {

class BodySource {
 public:
  virtual ~BodySource() = default;

  // The next piece of the body, or nullopt once the body has ended. An empty piece adds nothing
  // to the body: it says that what waits to go out in front of the next piece (a head held back
  // for it) should go now.
  virtual boost::asio::awaitable<std::optional<std::string>> next() = 0;

  // True once the last piece has been given: the body's end can then go out with it.
  virtual bool ended() const = 0;
};

}  // namespace quillbox::http_server
