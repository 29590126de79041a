#include "log/log.h"

// Placeholder sink until the facility lands: nothing is installed, nothing passes.
namespace quillbox::log {
std::optional<std::string> install(const std::optional<std::string>&,
                                   const std::optional<std::string>&) {
  return std::nullopt;
}
bool enabled(Level, std::string_view) { return false; }
void write(Level, std::string_view, std::string_view, std::initializer_list<Field>) {}
}  // namespace quillbox::log
