#pragma once
// Forgetting a capsule, the gateway's health, and the export that this build does not offer.
// Each handler checks its arguments, calls the gateway through send_with_retry and answers
// with one text; it never fails.

#include "params/param_records.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quillbox {

class ToolServer;

boost::asio::awaitable<std::string> handle_forget(const ToolServer& server, ForgetParams params);
boost::asio::awaitable<std::string> handle_status(const ToolServer& server, StatusParams params);
boost::asio::awaitable<std::string> handle_pkx_export();

}  // namespace quillbox
