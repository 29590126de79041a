#include "json/dispose.h"

namespace quillbox::json::detail {
namespace {

// Everything the reader makes is ended child first; deeper containers are left whole for
// their destructor, so that no value built in code can exhaust the call stack here.
constexpr int max_emptied_depth = max_nesting_depth + 1;

void empty(Value& value, int depth) noexcept {
  if (depth > max_emptied_depth) return;
  if (value.is_object()) {
    auto& members = value.get_ref<Value::object_t&>();
    for (auto& member : members) {
      if (member.second.is_structured()) empty(member.second, depth + 1);
    }
    members.clear();
  } else if (value.is_array()) {
    auto& elements = value.get_ref<Value::array_t&>();
    for (auto& element : elements) {
      if (element.is_structured()) empty(element, depth + 1);
    }
    elements.clear();
  }
}

}  // namespace

void dispose_tree(Value& value) noexcept {
  empty(value, 1);
  value = nullptr;
}

}  // namespace quillbox::json::detail
