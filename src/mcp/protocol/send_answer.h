#pragma once
// Writing a session's answers: a frame sent with a warning when it cannot be written, and the
// answer to a line that does not decode, which is logged and answered so that the session can
// go on.

#include "errors/result.h"
#include "mcp/protocol/client_message.h"
#include "mcp/protocol/transport.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quillbox::mcp {

// Sends `frame`; a failed write is logged at WARN and the session goes on.
boost::asio::awaitable<void> send_frame(Transport& transport, RequestId id, std::string frame);

// The WARN line of a frame that could not be written, for one sent without send_frame.
void warn_if_unsent(const Result<void>& sent);

// Logs the ERROR line for a bad line and answers it with the error it carries.
boost::asio::awaitable<void> answer_decode_error(Transport& transport, const DecodeError& error);

}  // namespace quillbox::mcp
