#pragma once
// A base address parsed once, to which many request paths are appended. Joining a path gives
// exactly what parse_address gives for the base's text followed by the path, without parsing
// the whole text again, whenever that result is certain: a base with no query or fragment, and a
// path that starts with "/" and holds only bytes a path keeps as they are (letters, digits,
// "-._~!$&'()*+,;=:@/" and well-formed percent-escapes). Otherwise the join is not taken and
// the caller parses the joined text.
//
//   const AddressBase base("http://gw:7878/prefix");
//   auto address = base.join("/api/v1/recall");  // as
//   parse_address("http://gw:7878/prefix/api/v1/recall")

#include "http_client/address.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillbox::http_client {

class AddressBase {
 public:
  explicit AddressBase(std::string_view base_text);

  // The parsed address of the base's text followed by `path`, or nullopt when it must be parsed.
  std::optional<Address> join(std::string_view path) const;

 private:
  // The address of the base followed by a probe path, with the probe cut off its text and
  // target; absent when the base cannot be joined without parsing.
  std::optional<Address> prefix_;
};

}  // namespace quillbox::http_client
