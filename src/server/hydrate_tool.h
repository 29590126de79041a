#pragma once
// Connecting isolated graph nodes to their named peers.
// Each handler checks its arguments, calls the gateway through send_with_retry and answers
// with one text; it never fails.

#include "params/param_records.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quillbox {

class ToolServer;

boost::asio::awaitable<std::string> handle_hydrate(const ToolServer& server, HydrateParams params);

}  // namespace quillbox
