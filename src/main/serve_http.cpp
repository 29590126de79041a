#include "main/serve_http.h"

namespace quillbox {

boost::asio::awaitable<std::optional<Error>> serve_http(std::string, std::optional<std::string>) {
  co_return Error{"the streamable HTTP transport is not part of this build yet", {}};
}

}  // namespace quillbox
