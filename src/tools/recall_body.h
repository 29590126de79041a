#pragma once
// The JSON body of a recall request.

#include "json/parse.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillbox::tools {

// {"query", "token_budget" when given, "top_k" (10 when absent)}; the caller serialises it
// afresh for every attempt.
json::Value recall_request_body(std::string_view query, std::optional<std::uint32_t> top_k,
                                std::optional<std::uint32_t> token_budget);

}  // namespace quillbox::tools
