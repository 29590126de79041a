#include "http_client/address_base.h"

namespace quillbox::http_client {
namespace {

// Any path that passes `keeps_as_written` would do: the base's parse is taken from it.
constexpr std::string_view probe_path = "/p";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Bytes that a path holds as they are, never encoded, decoded or read as a delimiter of
// something after the path.
bool is_plain_path_byte(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

bool keeps_as_written(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (is_plain_path_byte(path[at])) continue;
    if (path[at] != '%' || at + 2 >= path.size() || !is_hex_digit(path[at + 1]) ||
        !is_hex_digit(path[at + 2])) {
      return false;
    }
    at += 2;
  }
  return true;
}

bool cut_suffix(std::string& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.resize(text.size() - suffix.size());
  return true;
}

// The base's parse with the probe path removed again, when a path appended to the base can only
// extend the base's path: the base itself parses (so its authority ends where its text does or
// earlier) and holds nothing that would make the path part of a query or fragment.
std::optional<Address> prefix_of(std::string_view base_text) {
  if (base_text.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  if (!parse_address(base_text)) return std::nullopt;
  auto probe = parse_address(std::string(base_text) + std::string(probe_path));
  if (!probe) return std::nullopt;
  if (!cut_suffix(probe->text, probe_path) || !cut_suffix(probe->target, probe_path)) {
    return std::nullopt;
  }
  return std::move(*probe);
}

}  // namespace

AddressBase::AddressBase(std::string_view base_text) : prefix_(prefix_of(base_text)) {}

std::optional<Address> AddressBase::join(std::string_view path) const {
  if (!prefix_ || !keeps_as_written(path)) return std::nullopt;
  // Made where it is returned, so that the address is not moved into the optional.
  std::optional<Address> joined(std::in_place);
  auto& address = *joined;
  address.tls = prefix_->tls;
  address.host = prefix_->host;
  address.port = prefix_->port;
  address.host_header = prefix_->host_header;
  address.user = prefix_->user;
  address.password = prefix_->password;
  address.text.reserve(prefix_->text.size() + path.size());
  address.text.append(prefix_->text).append(path);
  address.target.reserve(prefix_->target.size() + path.size());
  address.target.append(prefix_->target).append(path);
  return joined;
}

}  // namespace quillbox::http_client
