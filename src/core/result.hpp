// A value or an error text: the one way operations report failure.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tessary {

struct Error {
  std::string text;
  // The work was based on something that changed under it (a file another
  // program saved meanwhile): doing it again from the start may succeed.
  bool stale = false;
};

inline Error err(std::string text) { return Error{std::move(text)}; }
inline Error stale_err(std::string text) { return Error{std::move(text), true}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  bool stale() const { return !ok() && std::get<1>(v_).stale; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const& { return std::get<1>(v_).text; }
  std::string&& error() && { return std::move(std::get<1>(v_).text); }
  // Passes the error on to a caller of another value type.
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Success without a value.
struct Ok {};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Ok) {}
  Result(Error e) : error_(std::move(e)), failed_(true) {}

  bool ok() const { return !failed_; }
  bool stale() const { return failed_ && error_.stale; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const& { return error_.text; }
  std::string&& error() && { return std::move(error_.text); }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace tessary
