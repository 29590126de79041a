/*
 * Turns a SendError into its one-line text. The kind picks one of three phrases, and when an
 * address is present it follows with its password redacted.
 */
#include "http_client/send_error.h"

#include "http_client/redaction.h"

#include <fmt/format.h>

#include <string_view>

namespace quillbox::http_client {
namespace {

// The connect, timeout and request kinds break out of the switch and fall to the generic phrase
// below it, as would any value no case names.
std::string_view kind_text(SendErrorKind kind) {
  switch (kind) {
  case SendErrorKind::builder:
    return "builder error";
  case SendErrorKind::redirect:
    return "error following redirect";
  case SendErrorKind::connect:
  case SendErrorKind::timeout:
  case SendErrorKind::request:
    break;
  }
  return "error sending request";
}

}  // namespace

std::string SendError::description() const {
  if (!url) return std::string(kind_text(kind));
  return fmt::format("{} for url ({})", kind_text(kind), redact_password(*url));
}

}  // namespace quillbox::http_client
