/*
 * Keeps the single process-wide sink behind an atomic pointer. Install publishes it once; enabled
 * and write read it without a lock and filter before any formatting. Write builds each line in a
 * per-thread buffer and hands it whole to the standard error writer.
 */
#include "log/log.h"

#include "log/log_filter.h"
#include "log/log_line.h"
#include "log/stderr_sink.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace quillbox::log {
namespace {

struct Sink {
  Filter filter;
  bool colour;
};

// Set once and never freed: events may arrive from any thread until the process ends.
std::atomic<const Sink*> installed_sink{nullptr};

constexpr std::string_view already_installed =
    "a global default logging sink has already been installed";

}  // namespace

Result<void> install(const std::optional<std::string>& filter,
                     const std::optional<std::string>& no_color) {
  auto sink = std::make_unique<const Sink>(
      Sink{Filter::from_variable(filter), colour_from_no_color(no_color)});
  const Sink* expected = nullptr;
  // Only the first install can swap in its sink, even when installs race. A losing sink is freed
  // by its unique_ptr on return.
  if (!installed_sink.compare_exchange_strong(expected, sink.get(), std::memory_order_acq_rel)) {
    return fail(std::string(already_installed));
  }
  // Released only after publication, so the installed sink is never deleted while threads may
  // still read it.
  sink.release();
  return {};
}

bool enabled(Level level, std::string_view target) {
  const Sink* sink = installed_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->filter.passes(level, target);
}

void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  const Sink* sink = installed_sink.load(std::memory_order_acquire);
  if (sink == nullptr || !sink->filter.passes(level, target)) {
    return;
  }
  // Reused across events so a busy thread formats without allocating.
  thread_local std::string line;
  line.clear();
  // Taken only once the event has passed the filter, and floored to the microsecond type that
  // append_event_line takes.
  const auto now = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
  append_event_line(line, now, Event{level, target, message, {fields.begin(), fields.size()}},
                    sink->colour);
  write_to_stderr(line);
}

}  // namespace quillbox::log
