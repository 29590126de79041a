#pragma once
// The answer of a handled tool call: one text item, not marked as an error.

#include "mcp/protocol/jsonrpc.h"

#include <string_view>

namespace quillbox::tools {

mcp::ResultJson tool_text_result(std::string_view text);

}  // namespace quillbox::tools
