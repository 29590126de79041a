#include "mcp/protocol/jsonrpc.h"

#include "json/json_write.h"

namespace quillbox::mcp {

std::string error_object(const ErrorData& error) {
  nlohmann::ordered_json object;
  object["code"] = error.code;
  object["message"] = error.message;
  return json::write_json(object);
}

std::string response_frame(const RequestId& id, const ResultJson& result) {
  std::string frame = R"({"jsonrpc":"2.0","id":)";
  frame += json::write_json(id);
  frame += R"(,"result":)";
  frame += result.text;
  frame += '}';
  return frame;
}

std::string error_frame(const RequestId& id, const ErrorData& error) {
  std::string frame = R"({"jsonrpc":"2.0","id":)";
  frame += json::write_json(id);
  frame += R"(,"error":)";
  frame += error_object(error);
  frame += '}';
  return frame;
}

std::string outcome_frame(const RequestId& id, const Outcome& outcome) {
  if (const auto* result = std::get_if<ResultJson>(&outcome)) return response_frame(id, *result);
  return error_frame(id, std::get<ErrorData>(outcome));
}

}  // namespace quillbox::mcp
