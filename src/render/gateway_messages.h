#pragma once
// The texts that tell the model why the gateway gave no usable answer.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillbox::render {

// For a status that a tool does not accept: the body whole, or "no body" when empty.
std::string gateway_error_message(std::uint16_t status, std::string_view body);

// For a gateway that could not be reached on either attempt, naming the base address
// exactly as configured.
std::string gateway_unreachable_message(std::string_view gateway_url);

}  // namespace quillbox::render
