#pragma once
// The process-wide logging facility: events filtered by target and level, written to
// standard error as one line each, with one write per line.

#include "errors/result.h"
#include "log/field.h"
#include "log/level.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::log {

// Installs the sink once. `filter` is the filter variable's value (nullopt when unset or
// not Unicode), `no_color` that of NO_COLOR. Fails when a sink is already installed.
Result<void> install(const std::optional<std::string>& filter,
                     const std::optional<std::string>& no_color);

// True when an event of `level` for `target` passes the installed filter. Before install,
// nothing passes.
bool enabled(Level level, std::string_view target);

// Formats and writes one event when it passes the filter.
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

}  // namespace quillbox::log
