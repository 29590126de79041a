#pragma once
// Storing and recalling knowledge: ingest, recall and preflight. Each handler checks its
// arguments, calls the gateway and answers with one text; it never fails.

#include "params/param_records.h"
#include "tools/tool_result.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::tools {

class Gateway;

boost::asio::awaitable<ToolText> handle_ingest(const Gateway& gateway, params::IngestParams params);
boost::asio::awaitable<ToolText> handle_recall(const Gateway& gateway, params::RecallParams params);
boost::asio::awaitable<ToolText> handle_preflight(const Gateway& gateway,
                                                  params::PreflightParams params);

}  // namespace quillbox::tools
