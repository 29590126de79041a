/*
 * Writes the recall JSON body directly as text, with the keys in the order query, token_budget,
 * top_k. It reserves the escaped query's size plus a fixed margin, so the body usually takes a
 * single allocation.
 */
#include "tools/recall_body.h"

#include "json/string_literal.h"

#include <charconv>
#include <iterator>

namespace quillbox::tools {
namespace {

constexpr std::uint32_t default_top_k = 10;
// Room for the keys, punctuation and two numbers of up to ten digits.
constexpr std::size_t fixed_part_size = 64;

void append_number(std::string& out, std::uint32_t number) {
  // Ten characters hold the largest uint32_t, 4294967295, so to_chars cannot run out of room and
  // ptr always marks the end of the digits.
  char digits[10];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
  out.append(digits, end);
}

}  // namespace

std::string recall_request_body(std::string_view query, std::optional<std::uint32_t> top_k,
                                std::optional<std::uint32_t> token_budget) {
  const json::StringLiteral literal(query);
  std::string body;
  body.reserve(literal.size() + fixed_part_size);
  body += R"({"query":)";
  literal.append_to(body);
  if (token_budget) {
    body += R"(,"token_budget":)";
    append_number(body, *token_budget);
  }
  body += R"(,"top_k":)";
  // For example, query "hi" with no budget and no top_k gives {"query":"hi","top_k":10}.
  append_number(body, top_k.value_or(default_top_k));
  body += '}';
  return body;
}

}  // namespace quillbox::tools
