#include "mcp/protocol/jsonrpc.h"

#include "json/json_write.h"

#include <string_view>

namespace quillbox::mcp {

std::string error_object(const ErrorData& error) {
  nlohmann::ordered_json object;
  object["code"] = error.code;
  object["message"] = error.message;
  return json::write_json(object);
}

namespace {

constexpr std::string_view frame_head = R"({"jsonrpc":"2.0","id":)";
constexpr std::string_view result_key = R"(,"result":)";

}  // namespace

// One buffer of the frame's final size, with room for the line feed that a stream transport
// ends it with, so that neither the frame nor its line grows again.
std::string response_frame(const RequestId& id, const ResultJson& result) {
  const auto id_text = json::write_json(id);
  std::string frame;
  frame.reserve(frame_head.size() + id_text.size() + result_key.size() + result.text.size() + 2);
  frame += frame_head;
  frame += id_text;
  frame += result_key;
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
