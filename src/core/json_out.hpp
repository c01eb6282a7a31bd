// Hand-written compact JSON for command answers: keys in the order the caller
// writes them, standard escapes, non-ASCII as it is, and text that is not
// valid UTF-8 (a path, say) written with U+FFFD instead of failing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tessary {

// `text` as a JSON string literal.
std::string json_string(std::string_view text);

class JsonOut {
 public:
  JsonOut& begin_object();
  JsonOut& end_object();
  JsonOut& begin_array();
  JsonOut& end_array();
  JsonOut& key(std::string_view name);

  JsonOut& string(std::string_view text);
  JsonOut& boolean(bool value);
  JsonOut& number(uint64_t value);
  JsonOut& number(int64_t value);
  JsonOut& number(uint32_t value) { return number(static_cast<uint64_t>(value)); }
  JsonOut& number(int value) { return number(static_cast<int64_t>(value)); }
  JsonOut& null();
  // A value that is already JSON text.
  JsonOut& raw(std::string_view json);
  JsonOut& strings(const std::vector<std::string>& items);
  // The value, or null when there is none: a text, a number, or a record
  // that its `write_json(JsonOut&, const T&)` writes.
  template <class T>
  JsonOut& or_null(const std::optional<T>& value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> first_;  // one per open container
  bool after_key_ = false;
};

template <class T>
JsonOut& JsonOut::or_null(const std::optional<T>& value) {
  if (!value) return null();
  if constexpr (std::is_same_v<T, std::string>)
    return string(*value);
  else if constexpr (std::is_unsigned_v<T>)
    return number(static_cast<uint64_t>(*value));
  else if constexpr (std::is_integral_v<T>)
    return number(static_cast<int64_t>(*value));
  else
    write_json(*this, *value);
  return *this;
}

// One record as its own JSON text, written by `write(out, value)`.
template <class T, class Write>
std::string json_text(const T& value, Write write) {
  JsonOut out;
  write(out, value);
  return out.take();
}

// The JSON array of the records, each written by `write(out, value)`.
template <class T, class Write>
std::string json_array_text(const std::vector<T>& values, Write write) {
  JsonOut out;
  out.begin_array();
  for (const auto& v : values) write(out, v);
  out.end_array();
  return out.take();
}

}  // namespace tessary
