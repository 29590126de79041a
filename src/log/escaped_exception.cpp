/*
 * Logs an exception that escaped a detached task by rethrowing it to recover its type. A
 * std::exception gives its what() text, anything else a fixed phrase, and a null pointer, which is
 * normal completion, writes nothing.
 */
#include "log/escaped_exception.h"

#include "log/log.h"

#include <fmt/format.h>

namespace quillbox::log {
namespace {

constexpr std::string_view escaped_text = "a task ended with an exception: {}";
constexpr std::string_view unknown_exception = "of no known type";

}  // namespace

void LogEscaped::operator()(std::exception_ptr escaped) const {
  if (!escaped) return;
  try {
    std::rethrow_exception(escaped);
  } catch (const std::exception& error) {
    write(Level::error, target_, fmt::format(escaped_text, error.what()));
  } catch (...) {
    write(Level::error, target_, fmt::format(escaped_text, unknown_exception));
  }
}

}  // namespace quillbox::log
