/*
 * Sends answer frames and reports writes that failed. send_frame awaits the transport's send and
 * passes the result to warn_if_unsent, which logs at WARN only on failure. answer_decode_error
 * logs a bad line at ERROR and then answers it through send_frame.
 */
#include "mcp/protocol/send_answer.h"

#include "log/log.h"
#include "mcp/protocol/log_targets.h"

#include <fmt/format.h>

namespace quillbox::mcp {

void warn_if_unsent(const Result<void>& sent) {
  if (sent) return;
  log::write(log::Level::warn, service_target, "Error sending response", {{"error", sent.error()}});
}

boost::asio::awaitable<void> send_frame(Transport& transport, RequestId id, std::string frame) {
  warn_if_unsent(co_await transport.send(std::move(id), std::move(frame)));
}

// One bad line must not cost the client every answer still in flight.
boost::asio::awaitable<void> answer_decode_error(Transport& transport, const DecodeError& error) {
  // Only the log line adds the "unknown method" prefix; the error frame still carries the bare
  // message.
  const auto reason = error.code == method_not_found
                          ? fmt::format("unknown method {}", error.message)
                          : error.message;
  log::write(log::Level::error, service_target,
             fmt::format("Error reading from stream: {}", reason));
  co_await send_frame(transport, error.id,
                      error_frame(error.id, ErrorData{error.code, error.message}));
}

}  // namespace quillbox::mcp
