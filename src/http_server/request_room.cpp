#include "http_server/request_room.h"

#include <tuple>
#include <utility>

namespace quillbox::http_server {

RequestRoom::RequestRoom()
    : fields_memory_(fields_block_.data(), fields_block_.size(), std::pmr::new_delete_resource()) {}

RequestParser& RequestRoom::next_parser() {
  clear();
  spare_body_.clear();
  // Made in place: a head made first and moved in would cost a construction and a destruction.
  return parser_.emplace(std::piecewise_construct, std::forward_as_tuple(std::move(spare_body_)),
                         std::forward_as_tuple(RequestFields::allocator_type(&fields_memory_)));
}

void RequestRoom::clear() {
  if (!parser_) return;
  auto& body = parser_->get().body();
  if (body.capacity() <= kept_body_capacity) spare_body_ = std::move(body);
  parser_.reset();
  // Back to the connection's own block; blocks taken from the heap for a large head go back.
  fields_memory_.release();
}

}  // namespace quillbox::http_server
