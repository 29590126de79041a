#pragma once
// What a handler holds after the gateway answered: the status and the whole body as text.

#include "http_client/response.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::tools {

struct GatewayReply {
  std::uint16_t status;
  std::string body;
};

// Reads the whole body (no size limit) as UTF-8 text, each maximal invalid sequence replaced by
// U+FFFD (no charset is looked at); a body that cannot be read to its end
// (broken connection, a delete's timeout) becomes "no body", and the status stays as received.
// A body over the heavy-work threshold is repaired on `heavy_work` when one is given (see
// heavy_work.h).
boost::asio::awaitable<GatewayReply>
read_reply(http_client::Response response, const boost::asio::any_io_executor& heavy_work = {});

}  // namespace quillbox::tools
