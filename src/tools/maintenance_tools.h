#pragma once
// Forgetting a capsule, the gateway's health, and the export that this build does not offer.
// Each handler answers with one text and never fails: a failed check, a gateway that is down
// and an unexpected status are all texts.

#include "params/param_records.h"
#include "tools/tool_result.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::tools {

class Gateway;

// DELETE /api/v1/capsules/<id encoded as one path segment> on a client of its own per attempt.
boost::asio::awaitable<ToolText> handle_forget(const Gateway& gateway, params::ForgetParams params);
// GET /health/ready, rendered whatever the status.
boost::asio::awaitable<ToolText> handle_status(const Gateway& gateway, params::StatusParams params);
// The fixed text, at once: nothing is sent and no argument is looked at.
boost::asio::awaitable<ToolText> handle_pkx_export();

}  // namespace quillbox::tools
