#pragma once
// The program's start on the runtime's first worker: logging, configuration, then one transport
// served on `workers`. It ends when the transport ends, or with the Error that the program
// reports before it exits with status 1.

#include "errors/error.h"
#include "errors/result.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::program {

class Workers;

boost::asio::awaitable<Result<void, Error>> async_main(const Workers& workers);

}  // namespace quillbox::program
