#include "tools/recall_body.h"

#include "json/string_literal.h"

#include <fmt/format.h>

#include <iterator>

namespace quillbox::tools {
namespace {

constexpr std::uint32_t default_top_k = 10;
// Room for the keys, punctuation and two numbers of up to ten digits.
constexpr std::size_t fixed_part_size = 64;

}  // namespace

std::string recall_request_body(std::string_view query, std::optional<std::uint32_t> top_k,
                                std::optional<std::uint32_t> token_budget) {
  const json::StringLiteral literal(query);
  std::string body;
  body.reserve(literal.size() + fixed_part_size);
  body += R"({"query":)";
  literal.append_to(body);
  if (token_budget)
    fmt::format_to(std::back_inserter(body), R"(,"token_budget":{})", *token_budget);
  fmt::format_to(std::back_inserter(body), R"(,"top_k":{}}})", top_k.value_or(default_top_k));
  return body;
}

}  // namespace quillbox::tools
