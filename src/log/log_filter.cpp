/*
 * Parses the filter expression into directives and decides per event from its level and target.
 * The longest covering target directive decides, else the bare level. Targets stay sorted longest
 * first, so the first match is the longest. most_detailed_ lets passes reject events below every
 * threshold before scanning.
 */
#include "log/log_filter.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillbox::log {
namespace {

// The index order must match Threshold, because parse_threshold casts the index straight to it.
constexpr std::array<std::string_view, 6> threshold_names = {"trace", "debug", "info",
                                                             "warn",  "error", "off"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<Threshold> parse_threshold(std::string_view name) {
  for (std::size_t i = 0; i < threshold_names.size(); ++i) {
    if (equal_ignoring_case(name, threshold_names[i])) {
      return static_cast<Threshold>(i);
    }
  }
  return std::nullopt;
}

// The directive must be a prefix followed by the end or "::". So "a" covers "a" and "a::b" but not
// "ab".
bool covers(std::string_view directive, std::string_view target) {
  if (!target.starts_with(directive)) {
    return false;
  }
  const auto rest = target.substr(directive.size());
  return rest.empty() || rest.starts_with("::");
}

// Level and Threshold share their first five values in order. Off is 5, above every level, so it
// lets nothing through.
bool lets_through(Threshold threshold, Level level) {
  return static_cast<int>(level) >= static_cast<int>(threshold);
}

}  // namespace

Filter Filter::from_variable(const std::optional<std::string>& value) {
  if (value) {
    if (auto parsed = parse(*value)) {
      return std::move(*parsed);
    }
  }
  // "info" always parses, so the optional holds a value.
  return *parse("info");
}

std::optional<Filter> Filter::parse(std::string_view expression) {
  Filter filter;
  while (!expression.empty()) {
    const auto comma = expression.find(',');
    const auto piece = expression.substr(0, comma);
    // Without a comma this is the last piece. Empty pieces from ",," or a trailing comma are
    // skipped below.
    expression = comma == std::string_view::npos ? "" : expression.substr(comma + 1);
    if (piece.empty()) {
      continue;
    }
    const auto equals = piece.find('=');
    // No '=' makes the piece a bare level. "=info" yields an empty target, which the check below
    // rejects.
    const auto target = equals == std::string_view::npos ? "" : piece.substr(0, equals);
    const auto threshold =
        parse_threshold(equals == std::string_view::npos ? piece : piece.substr(equals + 1));
    // One bad piece, such as "a=loud" or "=info", discards the whole expression.
    if (!threshold || (equals != std::string_view::npos && target.empty())) {
      return std::nullopt;
    }
    filter.add(target, *threshold);
  }
  return filter;
}

// A later directive for the same target replaces the earlier one.
void Filter::add(std::string_view target, Threshold threshold) {
  // This is only a lower bound: a replaced directive may leave it too detailed, which costs a scan
  // but never changes the answer of passes.
  most_detailed_ = std::min(most_detailed_, threshold);
  if (target.empty()) {
    bare_ = threshold;
    return;
  }
  const auto same = std::ranges::find(targets_, target, &TargetDirective::target);
  if (same != targets_.end()) {
    same->threshold = threshold;
    return;
  }
  const auto longer = [](const TargetDirective& a, const TargetDirective& b) {
    return a.target.size() > b.target.size();
  };
  TargetDirective directive{std::string(target), threshold};
  // upper_bound with longer-first keeps lengths descending, and equal lengths stay in insertion
  // order.
  targets_.insert(std::ranges::upper_bound(targets_, directive, longer), std::move(directive));
}

const Filter::TargetDirective* Filter::match(std::string_view target) const {
  const auto found = std::ranges::find_if(
      targets_, [target](const TargetDirective& d) { return covers(d.target, target); });
  return found == targets_.end() ? nullptr : &*found;
}

bool Filter::passes(Level level, std::string_view target) const {
  if (!lets_through(most_detailed_, level)) {
    return false;
  }
  if (const auto* directive = match(target)) {
    return lets_through(directive->threshold, level);
  }
  // With no covering directive and no bare level, the event does not pass.
  return bare_ && lets_through(*bare_, level);
}

}  // namespace quillbox::log
