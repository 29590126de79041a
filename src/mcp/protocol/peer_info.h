#pragma once
// The client's information from its first initialize request, set at most once per session.

#include "json/parse.h"

#include <mutex>
#include <optional>

namespace quillbox::mcp {

class PeerInfo {
 public:
  // Records `info` unless a record exists; a second attempt is dropped with a warning.
  void set(json::Value info);
  bool is_set() const;
  std::optional<json::Value> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<json::Value> info_;
};

}  // namespace quillbox::mcp
