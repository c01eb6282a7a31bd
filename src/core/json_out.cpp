/*
 * Builds compact JSON text in one growing string. append_json_string writes string literals,
 * repairing ill-formed UTF-8 first, and JsonOut appends tokens in the order its methods are
 * called. Every key and value calls before_value first. It keeps one flag per open container in
 * first_ and puts a comma before each item after the first; after_key_ holds back the comma
 * between a key and its value. Each begin must be paired with its end, which pops the flag.
 */
#include "core/json_out.hpp"

#include "core/text.hpp"

namespace tessary {

namespace {

void append_json_string(std::string& out, std::string_view raw) {
  static const char* hex = "0123456789abcdef";
  std::string valid;
  std::string_view text = raw;
  // Ill-formed input is repaired into `valid`, which outlives the scan, so `text` always points at
  // live bytes; valid input is scanned in place without a copy.
  if (!is_valid_utf8(raw)) {
    valid = to_valid_utf8(raw);
    text = valid;
  }
  out.push_back('"');
  // The runs between bytes that need an escape go in whole.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    // clang-format off
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    // clang-format on
  }
  out.append(text, run, text.size() - run);
  out.push_back('"');
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

void JsonOut::before_value() {
  // The value after a key is the same item the key opened, and the key already cleared the
  // container's flag, so no comma is written and nothing is counted.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

JsonOut& JsonOut::begin_object() {
  before_value();
  out_.push_back('{');
  first_.push_back(true);
  return *this;
}

JsonOut& JsonOut::end_object() {
  out_.push_back('}');
  first_.pop_back();
  return *this;
}

JsonOut& JsonOut::begin_array() {
  before_value();
  out_.push_back('[');
  first_.push_back(true);
  return *this;
}

JsonOut& JsonOut::end_array() {
  out_.push_back(']');
  first_.pop_back();
  return *this;
}

JsonOut& JsonOut::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonOut& JsonOut::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonOut& JsonOut::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonOut& JsonOut::number(uint64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonOut& JsonOut::number(int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonOut& JsonOut::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonOut& JsonOut::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

JsonOut& JsonOut::strings(const std::vector<std::string>& items) {
  begin_array();
  for (const auto& s : items) string(s);
  return end_array();
}

}  // namespace tessary
