#pragma once
// The program's start on the runtime: logging, configuration, then one transport.

#include "errors/error.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace quillbox {

boost::asio::awaitable<std::optional<Error>> async_main();

}  // namespace quillbox
