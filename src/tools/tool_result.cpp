#include "tools/tool_result.h"

#include "json/string_literal.h"

namespace quillbox::tools {
namespace {

constexpr std::string_view result_head = R"({"content":[{"type":"text","text":)";
constexpr std::string_view result_tail = R"(}],"isError":false})";

}  // namespace

// Written around the one text rather than built as a JSON tree: the same bytes as the record
// {"content":[{"type":"text","text":…}],"isError":false}, without a node per member, and with
// the text escaped straight into the one buffer of the result.
mcp::ResultJson tool_text_result(std::string_view text) {
  const json::StringLiteral literal(text);
  std::string result;
  result.reserve(result_head.size() + literal.size() + result_tail.size());
  result += result_head;
  literal.append_to(result);
  result += result_tail;
  return {std::move(result)};
}

ToolText ToolText::written(mcp::ResultJson result) {
  ToolText text(std::move(result.text));
  text.written_ = true;
  return text;
}

mcp::ResultJson ToolText::into_result() && {
  if (written_) return {std::move(text_)};
  return tool_text_result(text_);
}

}  // namespace quillbox::tools
