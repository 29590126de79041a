#pragma once
// The runs the HTTP load driver makes, from its arguments: how many sessions each has and how
// they are opened, with the default runs when none are named.
//
//   bench_http_load [SECONDS [SESSIONS[:one]...]]   e.g. 5 100 100:one 1000

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace quillbox::bench {

// How a run's sessions are opened: each on its own connection, or all over one.
enum class Opening { own_connection, one_connection };

struct RunPlan {
  std::size_t sessions;
  Opening opening;
};

// A driver's arguments: the load's time, and the runs in order.
struct Options {
  std::chrono::milliseconds duration{5000};
  std::vector<RunPlan> runs{{100, Opening::own_connection},
                            {100, Opening::one_connection},
                            {1000, Opening::own_connection}};
};

// "N" or "N:one".
inline std::optional<RunPlan> parse_plan(const std::string& text) {
  RunPlan plan{std::stoul(text), Opening::own_connection};
  const auto colon = text.find(':');
  if (colon == std::string::npos) return plan;
  if (text.substr(colon) != ":one") return std::nullopt;
  plan.opening = Opening::one_connection;
  return plan;
}

inline std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  try {
    if (argc > 1) options.duration = std::chrono::milliseconds(std::stol(argv[1]) * 1000);
    if (argc > 2) options.runs.clear();
    for (int i = 2; i < argc; ++i) {
      const auto plan = parse_plan(argv[i]);
      if (!plan) return std::nullopt;
      options.runs.push_back(*plan);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return options;
}

}  // namespace quillbox::bench
