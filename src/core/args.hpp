// Command arguments: a JSON tree that keeps what the decoding rules need to
// see (repeated keys, the kind of each number), and the decoders that turn it
// into typed values with the JSON reader's texts ("invalid type: ...").
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tessary {

// How deep arrays and objects may nest in command arguments, as in the JSON
// reader. Deeper text is refused, so copying or destroying a tree recurses
// at most this far.
inline constexpr size_t kMaxArgDepth = 256;

struct ArgMember;

struct ArgValue {
  enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  uint64_t unsigned_value = 0;
  int64_t negative_value = 0;
  double float_value = 0;
  std::string text;
  std::vector<ArgValue> items;
  // In document order; a key given twice appears twice.
  std::vector<ArgMember> members;

  // The member of an object under `key` (the last one when repeated), or null.
  const ArgValue* find(std::string_view key) const;
  bool is_object() const { return kind == Kind::Object; }
};

// A plain struct, not std::pair: a pair's constructors ask for traits of
// ArgValue while ArgValue is still incomplete, which clang refuses.
struct ArgMember {
  std::string key;
  ArgValue value;
};

// Parses JSON text; the error names the position but never quotes the input.
// Nesting deeper than kMaxArgDepth fails like any other invalid text.
Result<ArgValue> parse_arg_json(std::string_view text);

// "null", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"abc\"", "sequence", "map".
std::string describe_value(const ArgValue& v);
std::string invalid_type(const ArgValue& v, std::string_view expected);

// Decoders: the error is the reason text alone.
Result<std::string> decode_string(const ArgValue& v);
Result<bool> decode_bool(const ArgValue& v);
Result<uint32_t> decode_u32(const ArgValue& v);
Result<uint64_t> decode_u64(const ArgValue& v);
// null gives the empty list.
Result<std::vector<std::string>> decode_optional_string_list(const ArgValue& v);

template <class T>
Result<std::vector<T>> decode_list(const ArgValue& v, const std::function<Result<T>(const ArgValue&)>& element) {
  if (v.kind != ArgValue::Kind::Array) return err(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    auto r = element(item);
    if (!r) return std::move(r).take_error();
    out.push_back(std::move(r).value());
  }
  return out;
}

// One field of a record argument, in declared order.
template <class T>
struct RecordField {
  std::string_view name;
  std::function<Result<void>(const ArgValue&, T&)> decode;
  bool has_default = false;  // may be absent; the record's own default stays
};

template <class T, class V>
RecordField<T> field(std::string_view name, V T::*member, Result<V> (*decode)(const ArgValue&),
                     bool has_default = false) {
  return {name,
          [member, decode](const ArgValue& v, T& out) -> Result<void> {
            auto r = decode(v);
            if (!r) return std::move(r).take_error();
            out.*member = std::move(r).value();
            return Ok{};
          },
          has_default};
}

// A record given as an object (other keys ignored, members checked in the
// order they appear, a repeated field refused, then missing fields named in
// declared order) or as an array of its fields in declared order.
template <class T>
Result<T> decode_record(const ArgValue& v, std::string_view record, const std::vector<RecordField<T>>& fields);

// Reads one command's arguments in the order the command declares them; a
// failure carries the whole "invalid args ..." text.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const ArgValue* args) : command_(command), args_(args) {}

  template <class V>
  Result<V> get(std::string_view key, Result<V> (*decode)(const ArgValue&)) const {
    return get<V>(key, std::function<Result<V>(const ArgValue&)>(decode));
  }
  template <class V>
  Result<V> get(std::string_view key, const std::function<Result<V>(const ArgValue&)>& decode) const {
    const ArgValue* v = lookup(key);
    if (!v) return err(wrap(key, missing_key(key)));
    auto r = decode(*v);
    if (!r) return err(wrap(key, r.error()));
    return r;
  }

  std::string_view command() const { return command_; }

 private:
  const ArgValue* lookup(std::string_view key) const;
  std::string missing_key(std::string_view key) const;
  std::string wrap(std::string_view key, std::string_view reason) const;
  std::string_view command_;
  const ArgValue* args_;
};

std::string record_length_error(size_t got, std::string_view record, size_t fields);
std::string too_many_elements_error(size_t got);

template <class T>
Result<T> decode_record(const ArgValue& v, std::string_view record, const std::vector<RecordField<T>>& fields) {
  T out{};
  if (v.kind == ArgValue::Kind::Array) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i >= v.items.size()) {
        if (fields[i].has_default) continue;
        return err(record_length_error(i, record, fields.size()));
      }
      auto r = fields[i].decode(v.items[i], out);
      if (!r) return std::move(r).take_error();
    }
    if (v.items.size() > fields.size()) return err(too_many_elements_error(v.items.size()));
    return out;
  }
  if (v.kind != ArgValue::Kind::Object) return err(invalid_type(v, "struct " + std::string(record)));
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, value] : v.members) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name != key) continue;
      if (seen[i]) return err("duplicate field `" + key + "`");
      seen[i] = true;
      auto r = fields[i].decode(value, out);
      if (!r) return std::move(r).take_error();
      break;
    }
  }
  for (size_t i = 0; i < fields.size(); ++i)
    if (!seen[i] && !fields[i].has_default) return err("missing field `" + std::string(fields[i].name) + "`");
  return out;
}

}  // namespace tessary
