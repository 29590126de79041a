#pragma once
// The program's start on the runtime: logging, configuration, then one transport.

#include "main/error_report.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace quillbox {

boost::asio::awaitable<std::optional<Error>> async_main();

}  // namespace quillbox
