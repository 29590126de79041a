#pragma once
// Ending a JSON value cheaply. nlohmann's destructor moves the children of every non-empty
// array or object onto a stack that it allocates, so that no value is too deep to end; dispose
// empties each container after its children instead, so that every destructor meets an empty
// one and nothing is allocated or moved. Use it where a value read from text dies, whose
// containers are many and small. Below the reader's nesting limit a value built in code is
// left to nlohmann's way, which no depth can exhaust.

#include "json/parse.h"

namespace quillbox::json {

namespace detail {
void dispose_tree(Value& value) noexcept;
}  // namespace detail

// Leaves `value` null when it is an array or an object, and as it was otherwise: a scalar
// ends as cheaply in its own destructor. Inline, and one test, for the nulls of moved-from
// values, which most disposals meet.
inline void dispose(Value& value) noexcept {
  if (value.is_structured()) detail::dispose_tree(value);
}

// Disposes of a value when the scope that reads it ends, by whichever return.
class DisposeAtExit {
 public:
  explicit DisposeAtExit(Value& value) : value_(value) {}
  DisposeAtExit(const DisposeAtExit&) = delete;
  DisposeAtExit& operator=(const DisposeAtExit&) = delete;
  ~DisposeAtExit() { dispose(value_); }

 private:
  Value& value_;
};

}  // namespace quillbox::json
