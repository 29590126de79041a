#include "mcp/stdio/stdio_transport.h"

#include "errors/async_result.h"
#include "mcp/protocol/send_answer.h"
#include "mcp/stdio/line_framer.h"
#include "mcp/stdio/read_gate.h"
#include "mcp/stdio/stdin_reader.h"
#include "mcp/stdio/stdout_writer.h"

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include <array>

namespace quillbox::mcp {

namespace asio = boost::asio;

namespace {

// Standard input is read in chunks of this size.
constexpr std::size_t read_chunk_bytes = std::size_t{64} << 10;

DecodeError line_too_long() {
  return DecodeError{
      invalid_request,
      fmt::format("Invalid request: the line is longer than {} bytes", max_line_bytes), nullptr};
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

struct StdioTransport::State {
  explicit State(const asio::any_io_executor& executor)
      : executor(executor), gate(std::make_shared<ReadGate>()), reader(executor),
        writer(executor, gate) {}

  asio::any_io_executor executor;
  std::shared_ptr<ReadGate> gate;
  StdinReader reader;
  StdoutWriter writer;
  LineFramer framer;
  std::array<char, read_chunk_bytes> chunk{};
  bool ended = false;
};

StdioTransport::StdioTransport(const asio::any_io_executor& executor)
    : state_(std::make_unique<State>(executor)) {}

StdioTransport::~StdioTransport() = default;

asio::awaitable<bool> StdioTransport::receive(Incoming& into) {
  auto& state = *state_;
  if (!state.gate->is_open()) co_await state.gate->wait_open();
  for (;;) {
    auto line = state.ended ? state.framer.finish() : state.framer.next_line();
    if (line && line->too_long) {
      co_await answer_decode_error(*this, line_too_long());
      continue;
    }
    if (line) {
      into.message = decode_client_message(line->text);
      into.blank = is_blank(line->text);
      co_return true;
    }
    if (state.ended) co_return false;
    const auto n = co_await state.reader.read_some(state.chunk.data(), state.chunk.size());
    if (n == 0) {
      state.ended = true;
    } else {
      state.framer.feed({state.chunk.data(), n});
    }
  }
}

asio::awaitable<Result<void>> StdioTransport::send(RequestId, std::string frame) {
  frame += '\n';
  co_return co_await state_->writer.write(std::move(frame));
}

// What a session does once its send has ended is done when the writer settles the frame: the
// failure logged, then the call counted finished, which the read gate and the writer's rule
// for a lone call's answer both count on.
bool StdioTransport::try_send(const RequestId&, std::string& frame) {
  frame += '\n';
  state_->writer.try_write(std::move(frame), [](const Result<void>& written, ReadGate& gate) {
    warn_if_unsent(written);
    gate.call_finished();
  });
  return true;
}

void StdioTransport::call_started() { state_->gate->call_started(); }

void StdioTransport::call_finished() { state_->gate->call_finished(); }

// The handles stay open until the process exits; `drain` writes out what was sent.
void StdioTransport::close() {}

asio::awaitable<void> StdioTransport::drain() {
  // Calls started from the last lines read have not had a turn yet; one round of the session's
  // executor lets those that need no input or output hand their answers over first.
  co_await asio::post(state_->executor, as_result);
  co_await state_->writer.drain();
}

}  // namespace quillbox::mcp
