/*
 * Calls one tool through the same request dispatch a client's tools/call reaches. call_tool builds
 * the params, creates a ToolServer on the executor of a run_async coroutine and awaits its answer.
 * read_outcome turns the Outcome into a ToolAnswer: a protocol error fills the code, message and
 * written error object; a result keeps its raw text, the text of a single content item and the
 * isError flag.
 */
#include "support/tool_call.h"

#include "json/typed_read.h"
#include "mcp/protocol/dispatch.h"
#include "tools/tool_server.h"
#include "support/run_async.h"

#include <boost/asio/this_coro.hpp>

#include <stdexcept>

namespace quillbox::test {
namespace {

namespace asio = boost::asio;

ToolAnswer read_outcome(const mcp::Outcome& outcome) {
  ToolAnswer answer;
  if (const auto* error = std::get_if<mcp::ErrorData>(&outcome)) {
    answer.error_code = error->code;
    answer.error_message = error->message;
    answer.written = mcp::error_object(*error);
    return answer;
  }
  answer.written = std::get<mcp::ResultJson>(outcome).text;
  const auto result = json::parse(answer.written);
  if (!result) throw std::runtime_error("result is not JSON: " + answer.written);
  const auto* content = json::as_array(json::member(*result, "content"));
  // Text is set only when there is exactly one content item; otherwise it keeps its default.
  if (content && content->size() == 1) {
    answer.text = json::as_text(json::member(content->front(), "text"));
  }
  answer.is_error = json::member(*result, "isError") == true;
  return answer;
}

}  // namespace

ToolAnswer call_tool(const ServerSettings& settings, std::string_view tool,
                     std::optional<std::string_view> arguments) {
  // The lambda captures params by reference, which holds because run_async returns only after the
  // coroutine has ended.
  json::Value params = {{"name", std::string(tool)}};
  if (arguments) {
    auto parsed = json::parse(*arguments);
    // invalid_argument separates malformed test input from failures of the call itself.
    if (!parsed) throw std::invalid_argument("arguments are not JSON");
    params["arguments"] = std::move(*parsed);
  }
  return run_async([&]() -> asio::awaitable<ToolAnswer> {
    const auto executor = co_await asio::this_coro::executor;
    auto created = tools::ToolServer::create(executor, settings.gateway_url, settings.api_key);
    if (!created) throw std::runtime_error(created.error());
    auto server = std::move(*created);
    mcp::ClientRequest request{1, "tools/call", params};
    // The context's id matches the request's id of 1.
    mcp::RequestContext context{1, std::make_shared<mcp::PeerInfo>()};
    const auto outcome =
        co_await mcp::answer_request(*server, std::move(request), std::move(context));
    co_return read_outcome(outcome);
  });
}

}  // namespace quillbox::test
