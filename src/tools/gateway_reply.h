#pragma once
// What a handler holds after the gateway answered: the status and the whole body as text.

#include "errors/result.h"
#include "http_client/response.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::tools {

struct GatewayReply {
  std::uint16_t status;
  std::string body;
};

// The reply of an answer whose whole body was read as `body` (no size limit): UTF-8 text, each
// maximal invalid sequence replaced by U+FFFD (no charset is looked at); a body that could not
// be read to its end (a broken connection, a delete's timeout) becomes "no body", and the
// status stays as received.
GatewayReply make_reply(std::uint16_t status, Result<std::string, http_client::BodyUnread> body);

// Reads the whole body of `response` and makes its reply, where the caller runs.
boost::asio::awaitable<GatewayReply> read_reply(http_client::Response response);

}  // namespace quillbox::tools
