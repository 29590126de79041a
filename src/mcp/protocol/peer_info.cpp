/*
 * Keeps the client's information behind one mutex: set stores it only while nothing is stored, and
 * is_set and get read it under that same lock.
 */
#include "mcp/protocol/peer_info.h"

#include "log/log.h"
#include "mcp/protocol/log_targets.h"

namespace quillbox::mcp {

void PeerInfo::set(json::Value info) {
  {
    std::lock_guard lock(mutex_);
    if (!info_) {
      info_ = std::move(info);
      return;
    }
  }
  // Reached only when a record already existed, and written after the lock is released.
  log::write(log::Level::warn, service_target,
             "trying to set peer info, which is already initialized");
}

bool PeerInfo::is_set() const {
  std::lock_guard lock(mutex_);
  return info_.has_value();
}

std::optional<json::Value> PeerInfo::get() const {
  std::lock_guard lock(mutex_);
  return info_;
}

}  // namespace quillbox::mcp
