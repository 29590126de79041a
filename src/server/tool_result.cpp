/*
 * Wraps a tool's text as a successful MCP tool result: a single text content item with isError
 * false, written as JSON.
 */
#include "server/tool_result.h"

#include "json/json_write.h"

namespace quillbox {

mcp::ResultJson tool_text_result(std::string_view text) {
  nlohmann::ordered_json item;
  item["type"] = "text";
  item["text"] = text;
  nlohmann::ordered_json result;
  result["content"] = nlohmann::ordered_json::array({std::move(item)});
  result["isError"] = false;
  return {json::write_json(result)};
}

}  // namespace quillbox
