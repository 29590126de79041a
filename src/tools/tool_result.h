#pragma once
// The answer of a handled tool call: one text item, not marked as an error; and the text that a
// tool handler answers with, which becomes that result.

#include "mcp/protocol/jsonrpc.h"

#include <string>
#include <string_view>
#include <utility>

namespace quillbox::tools {

mcp::ResultJson tool_text_result(std::string_view text);

// The tool's text, written as the call's result when the call ends; or, for a large gateway
// answer, that result already written on the heavy-work executor in the same hop as the
// answer's reading and rendering (see heavy_work.h).
class ToolText {
 public:
  // Implicit, so that a handler answers with any text it holds.
  ToolText(std::string text) : text_(std::move(text)) {}
  // `result` is tool_text_result of the text.
  static ToolText written(mcp::ResultJson result);

  mcp::ResultJson into_result() &&;

 private:
  std::string text_;
  bool written_ = false;
};

}  // namespace quillbox::tools
