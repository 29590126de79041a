/*
 * Reads one variable with getenv and copies it, giving nullopt when it is unset or not valid
 * UTF-8; an empty value stays a present empty string.
 */
#include "main/environment.h"

#include "json/utf8.h"

#include <cstdlib>

namespace quillbox::program {

std::optional<std::string> read_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  if (!utf8::is_valid(text)) return std::nullopt;
  return text;
}

}  // namespace quillbox::program
