#include "server/gateway_reply.h"

namespace asio = boost::asio;

namespace quillbox {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `bytes` (which is not
// empty), or, when there is none, the negated length of its maximal invalid subpart.
int sequence_length(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  int continuation_bytes = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_bytes = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_bytes = 2;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_bytes = 3;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i <= continuation_bytes; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return -i;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < low || byte > high) return -i;
    low = 0x80;
    high = 0xBF;
  }
  return continuation_bytes + 1;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t valid_from = 0;
  std::size_t position = 0;
  while (position < bytes.size()) {
    const int length = sequence_length(bytes.substr(position));
    if (length > 0) {
      position += length;
      continue;
    }
    text.append(bytes.substr(valid_from, position - valid_from));
    text.append(replacement_character);
    position += -length;
    valid_from = position;
  }
  text.append(bytes.substr(valid_from));
  return text;
}

asio::awaitable<GatewayReply> read_reply(gateway::Response response) {
  const auto body = co_await response.read_body();
  co_return GatewayReply{response.status(), body ? utf8_lossy(*body) : std::string("no body")};
}

}  // namespace quillbox
