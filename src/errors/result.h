#pragma once
// The value a step produced, or the text that ends the call instead: a failed check's answer,
// a gateway that stayed unreachable, a client that could not be built. Errors are values here;
// nothing crosses a module boundary as an exception.
//
//   Result<std::uint32_t> depth = resolve_depth(params.depth);
//   if (!depth) co_return depth.error();
//   use(*depth);

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillbox {

// The text that ends the call; converts to a failed Result of any type.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T> class [[nodiscard]] Result {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  // A Result<void> made without a value succeeded.
  Result() requires std::is_void_v<T> : state_(std::in_place_index<0>) {}
  Result(Stored value) requires(!std::is_void_v<T>)
      : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Only on a result that succeeded.
  Stored& value() & requires(!std::is_void_v<T>) { return std::get<0>(state_); }
  const Stored& value() const& requires(!std::is_void_v<T>) { return std::get<0>(state_); }
  Stored&& value() && requires(!std::is_void_v<T>) { return std::get<0>(std::move(state_)); }
  Stored& operator*() & requires(!std::is_void_v<T>) { return value(); }
  const Stored& operator*() const& requires(!std::is_void_v<T>) { return value(); }
  Stored&& operator*() && requires(!std::is_void_v<T>) { return std::move(*this).value(); }
  Stored* operator->() requires(!std::is_void_v<T>) { return &value(); }
  const Stored* operator->() const requires(!std::is_void_v<T>) { return &value(); }

  // Only on a failed result.
  const std::string& error() const& { return std::get<1>(state_); }
  std::string&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<Stored, std::string> state_;
};

}  // namespace quillbox
