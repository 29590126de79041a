#pragma once
// A window of HTTP statuses, both ends included: which answers a renderer reads, which the
// retry rule sends again. Each window is named where it is used.

#include <cstdint>

namespace quillbox::render {

constexpr bool status_within(std::uint16_t status, std::uint16_t first, std::uint16_t last) {
  return status >= first && status <= last;
}

}  // namespace quillbox::render
