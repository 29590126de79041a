#include "tools/recall_body.h"

#include <string>

namespace quillbox::tools {
namespace {

constexpr std::uint32_t default_top_k = 10;

}  // namespace

json::Value recall_request_body(std::string_view query, std::optional<std::uint32_t> top_k,
                                std::optional<std::uint32_t> token_budget) {
  json::Value body = json::Value::object();
  body["query"] = std::string(query);
  body["top_k"] = top_k.value_or(default_top_k);
  if (token_budget) body["token_budget"] = *token_budget;
  return body;
}

}  // namespace quillbox::tools
