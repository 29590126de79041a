#pragma once
// The target filter: which events pass, decided from an event's level and target alone so that
// callers can ask before they format anything.

#include "log/level.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::log {

// The least severe level a directive lets through; `off` lets nothing through.
enum class Threshold { trace, debug, info, warn, error, off };

class Filter {
 public:
  // The filter for the filter variable's value: "info" when it is unset or when any directive
  // does not parse; no directives at all, so nothing passes, when it is set and empty.
  static Filter from_variable(const std::optional<std::string>& value);

  // Comma-separated directives, empty pieces skipped: a bare level for every target, or
  // `target=level` for that target and those below it (`a` covers `a::b`, not `ab`).
  // Level names match case-insensitively. Nullopt when any directive does not parse.
  static std::optional<Filter> parse(std::string_view expression);

  // The longest matching target directive decides, else the bare level; with neither, the
  // event does not pass. Allocates nothing.
  bool passes(Level level, std::string_view target) const;

 private:
  struct TargetDirective {
    std::string target;
    Threshold threshold;
  };

  void add(std::string_view target, Threshold threshold);
  const TargetDirective* match(std::string_view target) const;

  std::vector<TargetDirective> targets_;  // longest target first
  std::optional<Threshold> bare_;
  Threshold most_detailed_ = Threshold::off;
};

}  // namespace quillbox::log
