#pragma once
// A value, or the error that took its place: the results of the formula parser and
// of the chemistry reader, each with its own error type.

#include <utility>
#include <variant>

namespace morvel {

template <typename T, typename E>
class [[nodiscard]] OrError {
 public:
  OrError(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  OrError(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const E& error() const { return std::get<1>(v_); }
  E take_error() { return std::move(std::get<1>(v_)); }

 private:
  std::variant<T, E> v_;
};

}  // namespace morvel
