/*
 * Builds ArgValue trees from JSON text through nlohmann's SAX interface and turns them into typed
 * values or error texts. parse_arg_json drives TreeBuilder, whose stack of open containers routes
 * each value to the root, a new array item or the object member key() just added. When the nesting
 * limit stops the parse, too_deep_at rescans the text to find the byte to report. describe_value,
 * with display_float, words every value kind for invalid_type, which the decoders use on a kind
 * mismatch, and CommandArgs wraps each reason with the key and command names.
 */
#include "core/args.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace tessary {

// Walks members backwards so the last of repeated keys wins, e.g. {"a":1,"a":2} gives 2; a
// non-object always yields null.
const ArgValue* ArgValue::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

namespace {

// Builds an ArgValue tree from the reader's events, so repeated keys and the
// kind of each number survive (nlohmann's own tree keeps only the last key).
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  ArgValue root;
  // Set by parse_error; when it stays empty, parse_arg_json falls back to plain "invalid JSON".
  std::string error;
  // Set when open refuses a container; parse_arg_json checks it before the parse result, so the
  // depth message takes precedence.
  bool too_deep = false;

  // A default ArgValue is already Kind::Null.
  bool null() override { return put(ArgValue{}); }
  bool boolean(bool b) override {
    ArgValue v;
    v.kind = ArgValue::Kind::Bool;
    v.boolean = b;
    return put(std::move(v));
  }
  // Splits by sign, so Negative only ever holds values below zero; decode_unsigned relies on that
  // to report an out-of-range value rather than a wrong type.
  bool number_integer(number_integer_t n) override {
    ArgValue v;
    if (n >= 0) {
      v.kind = ArgValue::Kind::Unsigned;
      v.unsigned_value = static_cast<uint64_t>(n);
    } else {
      v.kind = ArgValue::Kind::Negative;
      v.negative_value = n;
    }
    return put(std::move(v));
  }
  bool number_unsigned(number_unsigned_t n) override {
    ArgValue v;
    v.kind = ArgValue::Kind::Unsigned;
    v.unsigned_value = n;
    return put(std::move(v));
  }
  // The raw lexeme is dropped; display_float later rebuilds a text from the double alone.
  bool number_float(number_float_t f, const string_t&) override {
    ArgValue v;
    v.kind = ArgValue::Kind::Float;
    v.float_value = f;
    return put(std::move(v));
  }
  bool string(string_t& s) override {
    ArgValue v;
    v.kind = ArgValue::Kind::String;
    v.text = std::move(s);
    return put(std::move(v));
  }
  // Returning false stops the parse; JSON text never produces binary values.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    ArgValue v;
    v.kind = ArgValue::Kind::Object;
    return open(std::move(v));
  }
  // Appends a member with a null placeholder that the next value overwrites through slot(); a
  // repeated key gets its own entry instead of replacing the earlier one.
  bool key(string_t& k) override {
    stack_.back()->members.push_back({std::move(k), ArgValue{}});
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    ArgValue v;
    v.kind = ArgValue::Kind::Array;
    return open(std::move(v));
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  // Only the byte position goes into the text, so the input is never echoed.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    error = "invalid JSON at byte " + std::to_string(position);
    return false;
  }

 private:
  // The root when nothing is open, a fresh item at the back of an open array, or else the value of
  // the member key() just appended.
  ArgValue* slot() {
    if (stack_.empty()) return &root;
    ArgValue* top = stack_.back();
    if (top->kind == ArgValue::Kind::Array) {
      top->items.emplace_back();
      return &top->items.back();
    }
    return &top->members.back().value;
  }
  bool put(ArgValue v) {
    *slot() = std::move(v);
    return true;
  }
  bool open(ArgValue v) {
    // With 256 containers already open the 257th is refused, so at most kMaxArgDepth levels nest.
    if (stack_.size() >= kMaxArgDepth) {
      too_deep = true;
      return false;
    }
    // The container is placed in the tree before its address is pushed, so stack_ points into the
    // tree itself.
    ArgValue* s = slot();
    *s = std::move(v);
    stack_.push_back(s);
    return true;
  }
  // Pointers stay valid: a container is only appended to while it is on top.
  std::vector<ArgValue*> stack_;
};

// How a float is shown in a type error: plain decimal digits (never an
// exponent), shortest round-trip, and ".0" when it has no fraction.
std::string display_float(double f) {
  // Non-finite values are named directly, since their text has no exponent to take apart.
  if (!std::isfinite(f)) return std::isnan(f) ? "NaN" : (f < 0 ? "-inf" : "inf");
  char buf[64];
  // Scientific form gives one leading digit and an exponent, e.g. 1234.5 becomes "1.2345e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t e = sci.find('e');
  // stoi accepts the sign, so "+03" gives 3 and "-04" gives -4.
  int exp = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  // value = 0.digits * 10^(exp+1)
  int point = exp + 1;
  std::string out;
  // E.g. 0.00012 is "1.2e-04": digits "12", point -3, giving "0." plus three zeros plus "12".
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // E.g. 5e20: digits "5", point 21, so twenty zeros are appended and then ".0".
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
  } else {
    // E.g. 1234.5: digits "12345", point 4, giving "1234.5".
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  // Zero of either sign prints as "0.0", and negative zero keeps its minus sign.
  if (digits == "0") out = "0.0";
  return (neg ? "-" : "") + out;
}

// The byte, counted from 1 as the reader counts, of the first array or
// object that opens deeper than the limit. The reader accepted all text
// before it, so strings are all there is to step over.
size_t too_deep_at(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next byte, so an escaped quote never ends the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Reports the bracket's own position counted from 1: a 257th nested opener at index i gives
      // i + 1.
      if (++depth > kMaxArgDepth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  // Falls back to the text length when no opener goes past the limit.
  return text.size();
}

}  // namespace

Result<ArgValue> parse_arg_json(std::string_view text) {
  TreeBuilder builder;
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  // A refused container also makes sax_parse fail, so depth must be checked first to report its
  // byte.
  if (builder.too_deep) return err("invalid JSON at byte " + std::to_string(too_deep_at(text)));
  if (!ok) return err(builder.error.empty() ? "invalid JSON" : builder.error);
  return std::move(builder.root);
}

std::string describe_value(const ArgValue& v) {
  // clang-format off
  switch (v.kind) {
    case ArgValue::Kind::Null: return "null";
    case ArgValue::Kind::Bool: return fill("boolean `{}`", {v.boolean ? "true" : "false"});
    case ArgValue::Kind::Unsigned: return fill("integer `{}`", {std::to_string(v.unsigned_value)});
    case ArgValue::Kind::Negative: return fill("integer `{}`", {std::to_string(v.negative_value)});
    // Goes through display_float so a float reads as plain digits, never with an exponent.
    case ArgValue::Kind::Float: return fill("floating point `{}`", {display_float(v.float_value)});
    case ArgValue::Kind::String: return "string " + debug_quote(v.text);
    case ArgValue::Kind::Array: return "sequence";
    case ArgValue::Kind::Object: return "map";
  }
  // clang-format on
  return "null";
}

// E.g. the number 5 where a string is wanted gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const ArgValue& v, std::string_view expected) {
  return fill("invalid type: {}, expected {}", {describe_value(v), expected});
}

// Only the String kind passes; numbers, booleans and null are never converted.
Result<std::string> decode_string(const ArgValue& v) {
  if (v.kind != ArgValue::Kind::String) return err(invalid_type(v, "a string"));
  return v.text;
}

Result<bool> decode_bool(const ArgValue& v) {
  if (v.kind != ArgValue::Kind::Bool) return err(invalid_type(v, "a boolean"));
  return v.boolean;
}

namespace {
template <class U>
Result<U> decode_unsigned(const ArgValue& v, std::string_view name) {
  // A negative integer counts as a wrong value, not a wrong type, e.g. -1 for u32 gives "invalid
  // value: integer `-1`, expected u32".
  if (v.kind == ArgValue::Kind::Negative) return err(fill("invalid value: {}, expected {}", {describe_value(v), name}));
  // Floats, even whole ones such as 1.0, fail here as an invalid type.
  if (v.kind != ArgValue::Kind::Unsigned) return err(invalid_type(v, name));
  // E.g. 4294967296 decodes as u64 but fails as u32 with the invalid-value text.
  if (v.unsigned_value > std::numeric_limits<U>::max())
    return err(fill("invalid value: {}, expected {}", {describe_value(v), name}));
  return static_cast<U>(v.unsigned_value);
}
}  // namespace

Result<uint32_t> decode_u32(const ArgValue& v) { return decode_unsigned<uint32_t>(v, "u32"); }
Result<uint64_t> decode_u64(const ArgValue& v) { return decode_unsigned<uint64_t>(v, "u64"); }

namespace {

Result<std::vector<std::string>> decode_string_list(const ArgValue& v) {
  return decode_list<std::string>(v, decode_string);
}

}  // namespace

Result<std::vector<std::string>> decode_optional_string_list(const ArgValue& v) {
  // Any other kind must be an array of strings; the first bad element's reason is returned
  // unchanged.
  if (v.kind == ArgValue::Kind::Null) return std::vector<std::string>{};
  return decode_string_list(v);
}

// With no argument tree, or one that is not an object, every key counts as missing.
const ArgValue* CommandArgs::lookup(std::string_view key) const { return args_ ? args_->find(key) : nullptr; }

std::string CommandArgs::missing_key(std::string_view key) const {
  return fill("command {} missing required key {}", {command_, key});
}

// get puts missing_key's text or a decoder's reason here, e.g. "invalid args `tool` for command
// `stop_running_processes`: invalid type: null, expected a string".
std::string CommandArgs::wrap(std::string_view key, std::string_view reason) const {
  return fill("invalid args `{}` for command `{}`: {}", {key, command_, reason});
}

// got is the index of the first missing field, which equals the number of items given, e.g. 1 item
// for 3 fields gives "invalid length 1".
std::string record_length_error(size_t got, std::string_view record, size_t fields) {
  return fill("invalid length {}, expected struct {} with {} elements",
              {std::to_string(got), record, std::to_string(fields)});
}

// got is the whole array length, not how many extra elements it has.
std::string too_many_elements_error(size_t got) {
  return fill("invalid length {}, expected fewer elements in array", {std::to_string(got)});
}

}  // namespace tessary
