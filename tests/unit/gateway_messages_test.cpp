/*
 * Pins the two gateway messages. A failed status has its body inserted untouched, whitespace and
 * line breaks included, and "no body" appears only when the body is empty. The unreachable notice
 * names the base address as configured.
 */
#include "render/gateway_messages.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(GatewayErrorMessage, InsertsBodyWholeOrSaysNoBody) {
  EXPECT_EQ(render::gateway_error_message(404, ""), "gateway returned 404: no body");
  EXPECT_EQ(render::gateway_error_message(500, "line one\nline two\n"),
            "gateway returned 500: line one\nline two\n");
  EXPECT_EQ(render::gateway_error_message(503, " "), "gateway returned 503:  ");
}

TEST(GatewayUnreachableMessage, NamesTheBaseAddressAsConfigured) {
  const std::string url = "http://127.0.0.1:9/";
  const auto text = render::gateway_unreachable_message(url);
  EXPECT_EQ(text,
            "Quillbox gateway unreachable at http://127.0.0.1:9/. The knowledge base is offline "
            "\xE2\x80\x94 no context lost, but nothing will be recalled or ingested. Start it "
            "with:\ndocker compose -f deploy/docker-compose.yml up -d");
  // The fixed wording adds 191 bytes to the address, so the address must appear once and
  // unchanged.
  EXPECT_EQ(text.size(), 191 + url.size());
}

}  // namespace
}  // namespace quillbox
