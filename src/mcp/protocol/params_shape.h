#pragma once
// The standard form of the parameters of each client request and notification. A fault is
// a short text naming what is missing or of the wrong kind.

#include "json/json_reader.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::mcp {

std::optional<std::string> request_params_fault(std::string_view method, const json::Value& params);
std::optional<std::string> notification_params_fault(std::string_view method,
                                                     const json::Value& params);

}  // namespace quillbox::mcp
