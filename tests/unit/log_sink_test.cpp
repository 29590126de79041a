#include "log/log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace quillbox::log {
namespace {

// Every test in this process shares the one global sink.
void install_once() {
  static const auto first = install("quillbox_mcp=debug,warn", "1");
  ASSERT_TRUE(first.ok());
}

// Points standard error at a temporary file for the lifetime of the object.
class CapturedStderr {
 public:
  CapturedStderr() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedStderr() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out(static_cast<std::size_t>(::lseek(::fileno(file_), 0, SEEK_END)), '\0');
    ::pread(::fileno(file_), out.data(), out.size(), 0);
    return out;
  }

 private:
  void restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
  }
  std::FILE* file_;
  int saved_;
};

// A plain line of the writers below: "<timestamp> DEBUG quillbox_mcp: event thread=<digit>".
bool has_shape(std::string_view line) {
  constexpr std::string_view stamp = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  constexpr std::string_view rest = " DEBUG quillbox_mcp: event thread=";
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (line.size() != stamp.size() + rest.size() + 1 ||
      line.substr(stamp.size(), rest.size()) != rest || !digit(line.back())) {
    return false;
  }
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (stamp[i] == 'd' ? !digit(line[i]) : line[i] != stamp[i]) {
      return false;
    }
  }
  return true;
}

TEST(LogSink, RefusesASecondInstallAndKeepsTheFirstFilter) {
  install_once();
  const auto second = install(std::nullopt, std::nullopt);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "a global default logging sink has already been installed");
  EXPECT_TRUE(enabled(Level::debug, "quillbox_mcp::http"));
  EXPECT_FALSE(enabled(Level::info, "other"));
  EXPECT_TRUE(enabled(Level::warn, "other"));
}

TEST(LogSink, ConcurrentEventsArriveAsWholeFilteredLines) {
  install_once();
  constexpr int threads = 8;
  constexpr int events = 400;
  CapturedStderr captured;
  std::vector<std::jthread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < events; ++i) {
        write(Level::debug, "quillbox_mcp", "event", {{"thread", std::to_string(t)}});
        write(Level::info, "other", "filtered out");
      }
    });
  }
  writers.clear();
  std::map<char, int> per_thread;
  std::istringstream lines(captured.text());
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(has_shape(line)) << line;
    ++per_thread[line.back()];
  }
  ASSERT_EQ(per_thread.size(), std::size_t{threads});
  for (const auto& [thread, count] : per_thread) {
    EXPECT_EQ(count, events) << "thread " << thread;
  }
}

}  // namespace
}  // namespace quillbox::log
