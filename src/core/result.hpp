// A value or an error text: the one way operations report failure.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tessary {

namespace detail {
// One address per enum type: tells which enum an error's kind is a value of.
template <class E>
inline constexpr char kind_tag = 0;
}  // namespace detail

struct Error {
  std::string text;
  // The work was based on something that changed under it (a file another
  // program saved meanwhile): doing it again from the start may succeed.
  bool stale = false;
  // What went wrong, for a caller that decides by it rather than by the
  // text: a value of the failing function's own enum (see kind_err).
  int kind = 0;
  const void* kind_type = nullptr;

  template <class E>
  std::optional<E> kind_of() const {
    if (kind_type != &detail::kind_tag<E>) return std::nullopt;
    return static_cast<E>(kind);
  }
};

inline Error err(std::string text) { return Error{std::move(text)}; }
inline Error stale_err(std::string text) { return Error{std::move(text), true}; }
template <class E>
Error kind_err(E kind, std::string text) {
  static_assert(std::is_enum_v<E>, "a kind is a value of an enum");
  return Error{std::move(text), false, static_cast<int>(kind), &detail::kind_tag<E>};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  bool stale() const { return !ok() && std::get<1>(v_).stale; }
  // The error's kind, when it is a failure with a kind of type E.
  template <class E>
  std::optional<E> kind() const {
    return ok() ? std::nullopt : std::get<1>(v_).template kind_of<E>();
  }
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
  template <class E>
  std::optional<E> kind() const {
    return failed_ ? error_.kind_of<E>() : std::nullopt;
  }
  explicit operator bool() const { return ok(); }
  const std::string& error() const& { return error_.text; }
  std::string&& error() && { return std::move(error_.text); }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace tessary
