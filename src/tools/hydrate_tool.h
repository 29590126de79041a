#pragma once
// Connecting isolated graph nodes to their named peers. The handler asks the gateway for the
// hydration (a dry run when asked for) and answers with the rendered report or the text of
// the failure; it never fails.

#include "params/param_records.h"
#include "tools/tool_result.h"

#include <boost/asio/awaitable.hpp>

namespace quillbox::tools {

class Gateway;

boost::asio::awaitable<ToolText> handle_hydrate(const Gateway& gateway,
                                                params::HydrateParams params);

}  // namespace quillbox::tools
