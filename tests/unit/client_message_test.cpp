#include "mcp/protocol/client_message.h"

#include <gtest/gtest.h>

namespace quillbox::mcp {
namespace {

enum class Kind { request, notification, reply, dropped, error };

Kind kind_of(const ClientMessage& m) { return static_cast<Kind>(m.index()); }

TEST(ClientMessage, ClassifiesByMcpShapes) {
  struct Case {
    std::string line;
    Kind kind;
    int code = 0;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", Kind::request},
      {R"({"jsonrpc":"2.0","id":"s","method":"tools/list","params":{"cursor":"c"}})",
       Kind::request},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x","arguments":null}})",
       Kind::request},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", Kind::notification},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})",
       Kind::notification},
      {R"({"jsonrpc":"2.0","id":4,"result":{}})", Kind::reply},
      {R"({"jsonrpc":"2.0","id":4,"error":{"code":1,"message":"m"}})", Kind::reply},
      {R"({"jsonrpc":"2.0","method":"custom/thing"})", Kind::dropped},
      {R"({"jsonrpc":"2.0","method":"notifications/custom"})", Kind::dropped},
      {R"({"jsonrpc":"2.0","id":1,"method":"notifications/custom"})", Kind::dropped},
      {R"({"method":"custom/thing","params":7})", Kind::dropped},
      {R"({"jsonrpc":"1.0","id":1,"method":"notifications/custom"})", Kind::dropped},
      {R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info","data":1}})",
       Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","id":1,"method":"logging/setLevel","params":{"level":"debug"}})",
       Kind::request},
      {R"({"jsonrpc":"2.0","id":1,"method":"logging/setLevel","params":{"level":"verbose"}})",
       Kind::error, invalid_params},
      {R"({"jsonrpc":"2.0","id":1,"method":"completion/complete","params":{"ref":{"type":"ref/resource","uri":"u"},"argument":{"name":"n","value":"v"}}})",
       Kind::request},
      {R"({"jsonrpc":"2.0","id":1,"method":"completion/complete","params":{"ref":{"type":"ref/prompt"},"argument":{"name":"n","value":"v"}}})",
       Kind::error, invalid_params},
      {"{", Kind::error, parse_error},
      {"\"x\"", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", Kind::error, invalid_request},
      {R"({"id":1,"method":"ping"})", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","id":1,"method":"custom/thing"})", Kind::error, method_not_found},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"arguments":{}}})", Kind::error,
       invalid_params},
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"v"}})",
       Kind::error, invalid_params},
      {R"({"jsonrpc":"2.0","method":"notifications/cancelled"})", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","method":"tools/list"})", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","id":null,"error":{}})", Kind::reply},
      {R"({"jsonrpc":"2.0","method":null,"id":4,"result":1})", Kind::reply},
      {R"({"jsonrpc":"2.0","method":null})", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","method":7,"id":1})", Kind::error, invalid_request},
      {R"({"jsonrpc":2,"id":1,"method":"ping"})", Kind::error, invalid_request},
      {R"({"jsonrpc":"2.0","method":"ping","method":"notifications/initialized"})",
       Kind::notification},
  };
  for (const auto& c : cases) {
    const auto message = decode_client_message(c.line);
    EXPECT_EQ(kind_of(message), c.kind) << c.line;
    if (const auto* error = std::get_if<DecodeError>(&message)) {
      EXPECT_EQ(error->code, c.code) << c.line;
    }
  }
}

TEST(ClientMessage, KeepsTheIdOfAnInvalidMessageWhenUsable) {
  auto message = decode_client_message(R"({"jsonrpc":"2.0","id":"k","method":"no/such"})");
  ASSERT_TRUE(std::holds_alternative<DecodeError>(message));
  EXPECT_EQ(std::get<DecodeError>(message).id, "k");
  message = decode_client_message(R"({"jsonrpc":"2.0","id":[1]})");
  ASSERT_TRUE(std::holds_alternative<DecodeError>(message));
  EXPECT_TRUE(std::get<DecodeError>(message).id.is_null());
}

// The id, the method name and the params are moved out of the message that they came in.
TEST(ClientMessage, RequestCarriesWhatTheLineGave) {
  auto message = decode_client_message(
      R"({"params":{"name":"quillbox_recall","arguments":{"query":"how","top_k":5}},)"
      R"("method":"tools/call","id":"call-7","jsonrpc":"2.0"})");
  ASSERT_TRUE(std::holds_alternative<ClientRequest>(message));
  const auto& request = std::get<ClientRequest>(message);
  EXPECT_EQ(request.id, "call-7");
  EXPECT_EQ(request.method, "tools/call");
  EXPECT_EQ(request.params, json::Value({{"name", "quillbox_recall"},
                                         {"arguments", {{"query", "how"}, {"top_k", 5}}}}));
  message = decode_client_message(R"({"jsonrpc":"2.0","id":9,"method":"no/such/method"})");
  ASSERT_TRUE(std::holds_alternative<DecodeError>(message));
  EXPECT_EQ(std::get<DecodeError>(message).message, "no/such/method");
  EXPECT_EQ(std::get<DecodeError>(message).id, 9);
}

}  // namespace
}  // namespace quillbox::mcp
