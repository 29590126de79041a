// The protocol's own answers, and what it hands to the service: the tool list and the tool
// calls with their name and arguments.

#include "json/json_write.h"
#include "json/typed_read.h"
#include "mcp/protocol/dispatch.h"
#include "support/run_async.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbox::mcp {
namespace {

namespace asio = boost::asio;

// Answers every tools/list with a marker and every tools/call with what it was given.
class EchoService final : public Service {
 public:
  // This text comes back as the "instructions" field of initialize_result, which shows that the
  // handshake copies the service's instructions.
  std::string_view instructions() const override { return "Use the tools."; }
  // The tools/list case expects exactly this marker, which proves that dispatch returns
  // list_tools' record unchanged.
  ResultJson list_tools() const override { return {R"({"tools":["listed"]})"}; }
  asio::awaitable<Outcome> call_tool(std::string name, std::optional<json::Value> arguments,
                                     RequestContext context) const override {
    // A missing or null arguments value becomes the string "absent", so the cases can tell it
    // apart from an empty object. The expected texts order the keys arguments, id, name, so the
    // writer's key order sets the text, not the order they are built in here.
    const json::Value call = {{"name", name},
                              {"arguments", arguments ? *arguments : json::Value("absent")},
                              {"id", context.id}};
    co_return ResultJson{json::write_json(call)};
  }
};

struct Answer {
  std::string result;  // the result record, or "error <code> <message>"
};

// Each call builds a fresh service and sends one request with id 9 and a context with id 9. The
// tool-call echo's "id":9 comes from the context. Only a peer passed in by the caller carries
// state from one call to the next.
Answer answer(const std::string& method, const json::Value& params,
              const std::shared_ptr<PeerInfo>& peer = std::make_shared<PeerInfo>()) {
  EchoService service;
  const auto outcome = test::run_async(
      [&]() -> asio::awaitable<Outcome> {
        co_return co_await answer_request(service, {9, method, params}, {9, peer});
      },
      1);
  // Errors are flattened to one line, for example "error -32601 prompts/get", where the unknown
  // method's name is the message.
  if (const auto* error = std::get_if<ErrorData>(&outcome)) {
    return {"error " + std::to_string(error->code) + " " + error->message};
  }
  return {std::get<ResultJson>(outcome).text};
}

TEST(Dispatch, AnswersTheProtocolsOwnRequestsWhateverTheirParameters) {
  const struct {
    std::string method;
    std::string result;
  } cases[] = {
      {"ping", "{}"},
      {"completion/complete", R"({"completion":{"values":[]}})"},
      {"prompts/list", R"({"prompts":[]})"},
      {"resources/list", R"({"resources":[]})"},
      {"resources/templates/list", R"({"resourceTemplates":[]})"},
      {"logging/setLevel", "error -32601 logging/setLevel"},
      {"prompts/get", "error -32601 prompts/get"},
      {"resources/read", "error -32601 resources/read"},
      {"resources/subscribe", "error -32601 resources/subscribe"},
      {"resources/unsubscribe", "error -32601 resources/unsubscribe"},
      {"tools/list", R"({"tools":["listed"]})"},
  };
  for (const auto& c : cases) {
    // Each method is sent with null params and with a cursor object. Every case expects the same
    // answer for both, so params must not change the result.
    for (const json::Value& params : {json::Value(), json::Value{{"cursor", "c"}}}) {
      EXPECT_EQ(answer(c.method, params).result, c.result) << c.method << " " << params.dump();
    }
  }
}

// The tool name is passed on as given, trailing space included. Both a null arguments member and a
// missing one reach the service as absent, while an empty object is kept.
TEST(Dispatch, HandsToolCallsOnWithTheirNameAndAnObjectOfArguments) {
  const struct {
    std::string params;
    std::string call;
  } cases[] = {
      {R"({"name":"t","arguments":{"a":1}})", R"({"arguments":{"a":1},"id":9,"name":"t"})"},
      {R"({"name":"t","arguments":{}})", R"({"arguments":{},"id":9,"name":"t"})"},
      {R"({"name":"t","arguments":null})", R"({"arguments":"absent","id":9,"name":"t"})"},
      {R"({"name":"Quillbox_status "})",
       R"({"arguments":"absent","id":9,"name":"Quillbox_status "})"},
  };
  // The parse result is dereferenced with no check, so every case's params must be well-formed
  // JSON.
  for (const auto& c : cases)
    EXPECT_EQ(answer("tools/call", *json::parse(c.params)).result, c.call) << c.params;
}

// The exact expected text pins the field order, the capabilities and the serverInfo, with only the
// protocol version varying.
std::string initialize_result(std::string_view version) {
  return R"({"protocolVersion":")" + std::string(version) +
         R"(","capabilities":{"tools":{}},"serverInfo":{"name":"quillbox-mcp-protocol",)"
         R"("version":"0.1.0"},"instructions":"Use the tools."})";
}

json::Value initialize_params(std::string_view version, std::string_view client) {
  return {{"protocolVersion", std::string(version)},
          {"capabilities", json::Value::object()},
          {"clientInfo", {{"name", std::string(client)}, {"version", "1"}}}};
}

TEST(Dispatch, LaterInitializeOffersTheLatestVersionAndKeepsTheFirstClientRecord) {
  // One peer is shared by both initialize requests. Through answer_request both ask for an older
  // version and both are offered latest_protocol_version.
  const auto peer = std::make_shared<PeerInfo>();
  EXPECT_EQ(answer("initialize", initialize_params("2024-11-05", "first"), peer).result,
            initialize_result(latest_protocol_version));
  EXPECT_EQ(answer("initialize", initialize_params("2024-11-05", "second"), peer).result,
            initialize_result(latest_protocol_version));
  ASSERT_TRUE(peer->get());
  // Reads clientInfo.name from the stored record, with "" as the fallback. The record still names
  // the first client after the second initialize.
  EXPECT_EQ(json::text_or(json::member(json::member(*peer->get(), "clientInfo"), "name"), ""),
            "first");
}

TEST(Dispatch, HandshakeOffersTheClientsVersionOnlyWhenItSortsFirst) {
  // handshake_version returns the client's text when it sorts before the latest version, compared
  // byte by byte as unsigned values the way string_view comparison does. A prefix of the latest
  // sorts first and is kept, one extra character sorts after and gets the latest, and the empty
  // text is kept. High bytes sort after the digits, so they get the latest.
  const struct {
    std::string_view requested;
    std::string_view offered;
  } cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-06-18", "2025-03-26"},  {"2025-03-26", "2025-03-26"},
      {"2025-03-2", "2025-03-2"},   {"2025-03-260", "2025-03-26"}, {"", ""},
      {"\xC3\xA9", "2025-03-26"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(handshake_version(c.requested), c.offered) << c.requested;

  EchoService service;
  PeerInfo peer;
  // answer_initialize called directly answers with the version it is handed and records the client
  // in the peer.
  EXPECT_EQ(
      answer_initialize(service, initialize_params("2024-11-05", "c"), peer, "2024-11-05").text,
      initialize_result("2024-11-05"));
  EXPECT_TRUE(peer.is_set());
}

}  // namespace
}  // namespace quillbox::mcp
