#pragma once
// The value a step produced, or why it did not. By default the why is the text that ends the
// call (a failed check's answer, a gateway that stayed unreachable, a client that could not be
// built), made with `fail`; a second argument names an error value of another kind (a send
// error, the Error that ends the program), made from that value itself. Errors are values
// here; nothing crosses a module boundary as an exception.
//
//   Result<std::uint32_t> depth = resolve_depth(params.depth);
//   if (!depth) co_return depth.error();
//   use(*depth);
//
//   Result<Address, SendError> parse_address(std::string_view text);  // return SendError{...};
//   Result<void, Error> serve();                                       // return {}; on success

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillbox {

// The text that ends the call; converts to a failed Result of any value type.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <typename T, typename E = Failure> class [[nodiscard]] Result {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  // A Failure is kept as its text, which is what `error()` gives.
  static constexpr bool fails_with_text = std::is_same_v<E, Failure>;
  using Why = std::conditional_t<fails_with_text, std::string, E>;
  static_assert(!std::is_same_v<Stored, Why>, "a value and its error must differ in type");

 public:
  // As with std::expected, a Result made from nothing holds a value made from nothing: a
  // Result<void, E> made so succeeded.
  Result() requires std::is_default_constructible_v<Stored> : state_(std::in_place_index<0>) {}
  Result(Stored value) requires(!std::is_void_v<T>)
      : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) requires fails_with_text
      : state_(std::in_place_index<1>, std::move(failure.text)) {}
  Result(E error) requires(!fails_with_text) : state_(std::in_place_index<1>, std::move(error)) {}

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

  // Only on a failed result: the error, or the text of a Failure.
  const Why& error() const& { return std::get<1>(state_); }
  Why&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<Stored, Why> state_;
};

}  // namespace quillbox
