#pragma once
// The program's start on the runtime's first worker: logging, configuration, then one transport
// served on `workers`.

#include "errors/error.h"

#include <boost/asio/awaitable.hpp>

#include <optional>

namespace quillbox::program {

class Workers;

boost::asio::awaitable<std::optional<Error>> async_main(const Workers& workers);

}  // namespace quillbox::program
