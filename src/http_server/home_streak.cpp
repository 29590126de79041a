#include "http_server/home_streak.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/query.hpp>

namespace quillbox::http_server {

namespace asio = boost::asio;

namespace {

// An executor and a strand of it run on the same context; only a move to another one helps.
const void* context_of(const asio::any_io_executor& executor) {
  return &asio::query(executor, asio::execution::context);
}

}  // namespace

HomeStreak::HomeStreak(const asio::any_io_executor& own) : own_(context_of(own)) {}

bool HomeStreak::moves(const WorkHome& home) {
  const void* context = home.executor ? context_of(home.executor) : nullptr;
  if (context == nullptr || context == own_) {
    context_ = nullptr;
    count_ = 0;
    return false;
  }
  if (context != context_) {
    context_ = context;
    count_ = 0;
  }
  return ++count_ >= moves_after;
}

}  // namespace quillbox::http_server
