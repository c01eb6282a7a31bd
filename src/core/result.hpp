// A value or an error text: the one way operations report failure.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tessary {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e.text)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const& { return std::get<1>(v_); }
  std::string&& error() && { return std::get<1>(std::move(v_)); }
  // Passes the error on to a caller of another value type.
  Error take_error() && { return Error{std::get<1>(std::move(v_))}; }

 private:
  std::variant<T, std::string> v_;
};

// Success without a value.
struct Ok {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Ok) {}
  Result(Error e) : error_(std::move(e.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const& { return error_; }
  std::string&& error() && { return std::move(error_); }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace tessary
