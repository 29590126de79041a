#pragma once
// JSON-RPC 2.0 frames as this server writes them: members in the order "jsonrpc", "id",
// then "result" or "error"; error objects with exactly "code" and "message".

#include "json/parse.h"

#include <cstdint>
#include <string>
#include <variant>

namespace quillbox::mcp {

// A request id as the client gave it: a string or an integer; null where none is usable.
using RequestId = json::Value;

struct ErrorData {
  std::int32_t code = 0;
  std::string message;
};

inline constexpr std::int32_t parse_error = -32700;
inline constexpr std::int32_t invalid_request = -32600;
inline constexpr std::int32_t method_not_found = -32601;
inline constexpr std::int32_t invalid_params = -32602;

// A result record already written as compact JSON.
struct ResultJson {
  std::string text;
};

// What a request is answered with.
using Outcome = std::variant<ResultJson, ErrorData>;

std::string response_frame(const RequestId& id, const ResultJson& result);
std::string error_frame(const RequestId& id, const ErrorData& error);
std::string outcome_frame(const RequestId& id, const Outcome& outcome);

// The error object alone, as it appears in log fields.
std::string error_object(const ErrorData& error);

}  // namespace quillbox::mcp
