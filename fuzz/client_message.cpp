// Any line a client may send decodes to one of the message kinds without a fault.
#include "mcp/protocol/client_message.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto message = quillbox::mcp::decode_client_message(line);
  (void)quillbox::mcp::describe(message);
  if (const auto* error = std::get_if<quillbox::mcp::DecodeError>(&message)) {
    (void)quillbox::mcp::error_frame(error->id, {error->code, error->message});
  }
  return 0;
}
