#pragma once
// The severity of a log event, from the most detailed to the most severe; the filter compares
// levels by this order.

namespace quillbox::log {

enum class Level { trace, debug, info, warn, error };

}  // namespace quillbox::log
