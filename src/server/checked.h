#pragma once
// The result of an argument check: the accepted value, or the text that the tool answers
// instead of calling the gateway. A check that only accepts or rejects is Checked<void>.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillbox {

template <typename T> class [[nodiscard]] Checked {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  static Checked accept() requires std::is_void_v<T> {
    return Checked(std::in_place_index<0>, std::monostate{});
  }
  static Checked accept(Stored value) requires(!std::is_void_v<T>) {
    return Checked(std::in_place_index<0>, std::move(value));
  }
  static Checked reject(std::string message) {
    return Checked(std::in_place_index<1>, std::move(message));
  }

  bool ok() const noexcept { return state_.index() == 0; }

  // Only on an accepted result.
  const Stored& value() const requires(!std::is_void_v<T>) { return std::get<0>(state_); }

  // Only on a rejected result.
  const std::string& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, typename V>
  Checked(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v)) {}

  std::variant<Stored, std::string> state_;
};

}  // namespace quillbox
