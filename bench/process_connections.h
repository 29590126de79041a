#pragma once
// How many TCP connections a process holds to a port, from /proc: the descriptors that its
// gateway connections cost it, told apart from those of its clients.

#include <fmt/format.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace quillbox::bench {

namespace connections_detail {

// The inodes of the sockets among the process's descriptors ("socket:[12345]").
inline std::set<std::string> socket_inodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), error)) {
    std::error_code unreadable;
    const auto target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (!unreadable && target.starts_with("socket:[") && target.ends_with("]")) {
      inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  return inodes;
}

}  // namespace connections_detail

// Sockets of `pid` whose remote end is `port`, in any state: each holds a descriptor.
inline std::size_t connections_to_port(pid_t pid, std::uint16_t port) {
  const auto inodes = connections_detail::socket_inodes(pid);
  const auto remote_port = fmt::format(":{:04X}", port);
  std::size_t count = 0;
  for (const char* table : {"net/tcp", "net/tcp6"}) {
    std::ifstream lines(fmt::format("/proc/{}/{}", pid, table));
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
      // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout, inode
      std::istringstream fields(line);
      std::string slot, local, remote, skipped, inode;
      fields >> slot >> local >> remote;
      for (int field = 4; field <= 9; ++field)
        fields >> skipped;
      fields >> inode;
      if (remote.ends_with(remote_port) && inodes.contains(inode)) ++count;
    }
  }
  return count;
}

}  // namespace quillbox::bench
