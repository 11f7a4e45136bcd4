#pragma once
// Errors are values: every operation answers its value or a message meant for the user.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zv {

struct Error {
  std::string message;
};

inline Error fail(std::string message) {
  return Error{std::move(message)};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_->message; }
  Error take_error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace zv

// Binds the value of a Result expression to `var`, or returns its error from the enclosing
// function.
#define ZV_TRY(var, expr)                                           \
  auto var##_result_ = (expr);                                      \
  if (!var##_result_) return std::move(var##_result_).take_error(); \
  auto var = std::move(var##_result_).value()

// Returns the error of a Status expression from the enclosing function.
#define ZV_CHECK(expr)                                          \
  do {                                                          \
    auto zv_status_ = (expr);                                   \
    if (!zv_status_) return std::move(zv_status_).take_error(); \
  } while (0)
