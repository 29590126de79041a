#pragma once
// The standard form of the parameters of each client request and notification. A check
// that fails gives a short text naming what is missing or of the wrong kind.

#include "errors/result.h"
#include "json/parse.h"

#include <string_view>

namespace quillbox::mcp {

Result<void> check_request_params(std::string_view method, const json::Value& params);
Result<void> check_notification_params(std::string_view method, const json::Value& params);

}  // namespace quillbox::mcp
