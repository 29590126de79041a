#include "http_client/answer_body.h"

#include <algorithm>

namespace quillbox::http_client::detail {

std::size_t grown_capacity(std::size_t capacity, std::size_t needed) {
  constexpr auto limit = static_cast<std::size_t>(answer_body_limit);
  const std::size_t doubled = std::max(needed, 2 * capacity);
  // Each step holds the old bytes and their copy at once: once the next step would pass half
  // the limit, it goes to the limit, and no later step is needed.
  return doubled > limit / 2 ? std::max(needed, limit) : doubled;
}

}  // namespace quillbox::http_client::detail
