/*
 * Reads memory and descriptor counts from Linux /proc: named fields of /proc/<pid>/status, and the
 * entries of /proc/self/fd.
 */
#include "support/http_test_memory.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace quillbox::test {

namespace {

// A "<field>: <n> kB" line of /proc/<pid>/status.
long status_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon right after the name keeps a longer field that starts with the same letters from
    // matching; stol skips the blanks and stops before " kB".
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  // Also reached when the file cannot be opened.
  return 0;
}

}  // namespace

long resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

long own_resident_kib() { return resident_kib(::getpid()); }

long own_peak_resident_kib() { return status_kib(::getpid(), "VmHWM"); }

void restart_own_peak_resident() {
  // Linux resets the peak when "5" is written here.
  std::ofstream("/proc/self/clear_refs") << "5";
}

long open_descriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  // The listing includes the descriptor the iterator itself holds open on the directory.
  return std::distance(begin(entries), end(entries));
}

}  // namespace quillbox::test
