#pragma once
// The JSON body of a recall request.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::tools {

// {"query", "token_budget" when given, "top_k" (10 when absent)}, written as the one JSON writer
// writes that object: keys in ascending byte order, the query escaped as any string value. Its
// keys are fixed, so it is written straight out instead of through a JSON object.
std::string recall_request_body(std::string_view query, std::optional<std::uint32_t> top_k,
                                std::optional<std::uint32_t> token_budget);

}  // namespace quillbox::tools
