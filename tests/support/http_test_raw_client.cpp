/*
 * A nonblocking loopback TCP client whose calls all share one receive buffer, received_, and one
 * end flag, ended_. Every read goes through receive, which does one poll-bounded recv and appends
 * what came. read_answer takes bytes off the front of the buffer; read_until and closed_within
 * only look at it or at the end flag; flood reads between its sends. Each waiting method turns its
 * timeout into a deadline and passes the milliseconds left to each wait, so a loop of many short
 * reads still ends at the deadline.
 */
#include "support/http_test_raw_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace quillbox::test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps at zero because poll treats a negative timeout as waiting forever; a passed deadline
// becomes an immediate check instead.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// The value of Content-Length in a head, or -1 when it has none.
long declared_length(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The search runs on a lowercased copy so the header name matches in any case, and the leading
  // CRLF keeps the match at the start of a line. 17 is the length of "\r\ncontent-length:", and
  // stol skips the spaces after the colon.
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return -1;
  return std::stol(lower.substr(at + 17));
}

}  // namespace

RawHttpClient::RawHttpClient(std::uint16_t port) {
  // The socket is nonblocking, so connect usually returns EINPROGRESS and the socket turning
  // writable marks the end of the attempt.
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int connected =
      ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (connected != 0 && errno != EINPROGRESS) throw std::runtime_error("connect failed");
  if (!wait_for(POLLOUT, std::chrono::seconds(5))) throw std::runtime_error("connect timed out");
}

RawHttpClient::~RawHttpClient() { ::close(socket_); }

// A hang-up or error counts as ready so that the following send or recv meets the condition
// itself. False on timeout or when poll fails.
bool RawHttpClient::wait_for(short events, std::chrono::milliseconds timeout) {
  pollfd watched{socket_, events, 0};
  return ::poll(&watched, 1, static_cast<int>(timeout.count())) == 1 &&
         (watched.revents & (events | POLLHUP | POLLERR)) != 0;
}

bool RawHttpClient::send(std::string_view bytes, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Once the deadline has passed, this poll returns at once and the send gives up if the socket
    // is still full.
    if (!wait_for(POLLOUT, std::chrono::milliseconds(remaining_ms(deadline)))) return false;
  }
  return true;
}

std::size_t RawHttpClient::flood(std::string_view piece, std::size_t total) {
  std::size_t sent = 0;
  // What the server answers meanwhile is taken at once: once it closes the connection, a
  // reset could discard it. A send may wait long for a sanitized server on a loaded machine to
  // read; giving up early would leave the server waiting for the rest.
  while (sent < total && send(piece, std::chrono::seconds(30))) {
    sent += piece.size();
    // A zero timeout drains at most one chunk that is already there, without slowing the flood.
    receive(std::chrono::milliseconds(0));
  }
  return sent;
}

bool RawHttpClient::receive(std::chrono::milliseconds timeout) {
  if (ended_) return false;
  // A wait that ends with nothing to read still reports the connection as open.
  if (!wait_for(POLLIN, timeout)) return true;
  char buffer[65536];
  const auto read = ::recv(socket_, buffer, sizeof buffer, 0);
  if (read > 0) {
    received_.append(buffer, static_cast<std::size_t>(read));
    return true;
  }
  // Readiness followed by EAGAIN is not an end. A zero-byte read or any other error is, and it is
  // remembered in ended_.
  if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  ended_ = true;
  return false;
}

RawAnswer RawHttpClient::read_answer(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  RawAnswer answer;
  // The head may already be buffered, left over from flood or from an earlier answer.
  auto head_end = received_.find("\r\n\r\n");
  while (head_end == std::string::npos && Clock::now() < deadline &&
         receive(std::chrono::milliseconds(remaining_ms(deadline)))) {
    head_end = received_.find("\r\n\r\n");
  }
  if (head_end == std::string::npos) return answer;
  answer.head = received_.substr(0, head_end + 4);
  // For "HTTP/1.1 404 Not Found", the three characters from offset 9 are "404".
  if (answer.head.starts_with("HTTP/1.")) answer.status = std::stoul(answer.head.substr(9, 3));
  const long length = declared_length(answer.head);
  // For example, a head ending at index 34 (38 bytes with its blank line) and Content-Length 5
  // give wanted = 43.
  const auto wanted = head_end + 4 + static_cast<std::size_t>(std::max(0L, length));
  while (length >= 0 && received_.size() < wanted && Clock::now() < deadline &&
         receive(std::chrono::milliseconds(remaining_ms(deadline)))) {
  }
  // With no Content-Length, everything that arrived is taken as the body. A body cut short by the
  // deadline yields what did arrive.
  const auto taken = std::min(received_.size(), length >= 0 ? wanted : received_.size());
  answer.body = received_.substr(head_end + 4, taken - head_end - 4);
  // Only the consumed bytes are removed, so a pipelined next answer stays at the front for the
  // next call.
  received_.erase(0, taken);
  return answer;
}

bool RawHttpClient::read_until(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (received_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !receive(std::chrono::milliseconds(remaining_ms(deadline)))) {
      return false;
    }
  }
  return true;
}

bool RawHttpClient::closed_within(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    // The do-while makes even a zero timeout check the connection once. receive returning false
    // means the stream ended or was reset.
    if (!receive(std::chrono::milliseconds(remaining_ms(deadline)))) return true;
  } while (Clock::now() < deadline);
  return false;
}

}  // namespace quillbox::test
