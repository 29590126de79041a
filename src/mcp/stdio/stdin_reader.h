#pragma once
// Standard input as chunks of bytes, read only when asked for. A pipe or a socket is read
// through the reactor on the caller's own thread; anything the reactor cannot watch (a file,
// a terminal) by a thread of its own that reads one chunk per request, so that no worker of
// the runtime waits on the handle. Only one read is asked for at a time.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <memory>

namespace quillbox::mcp {

class StdinReader {
 public:
  explicit StdinReader(const boost::asio::any_io_executor& executor);
  ~StdinReader();
  StdinReader(const StdinReader&) = delete;
  StdinReader& operator=(const StdinReader&) = delete;

  // Up to `size` bytes into `data`; 0 at the end of input. A read error counts as the end.
  boost::asio::awaitable<std::size_t> read_some(char* data, std::size_t size);

  struct Watched;
  struct Threaded;

 private:
  std::unique_ptr<Watched> watched_;
  std::shared_ptr<Threaded> threaded_;
};

}  // namespace quillbox::mcp
