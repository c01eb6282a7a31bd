// Command argument decoding: parse_arg_json reads exactly what nlohmann's
// strict parser accepts, within the depth limit, as the same values (the last
// of a repeated key counting), and every decoder takes any tree.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "check.hpp"
#include "core/args.hpp"

using namespace tessary;
using nlohmann::json;

namespace {

struct Sample {
  std::string name;
  uint32_t count = 0;
  bool on = false;
};

size_t depth(const json& j) {
  size_t deepest = 0;
  if (j.is_structured())
    for (const auto& item : j) deepest = std::max(deepest, depth(item));
  return j.is_structured() ? deepest + 1 : 0;
}

bool same(const ArgValue& v, const json& j) {
  switch (v.kind) {
    case ArgValue::Kind::Null:
      return j.is_null();
    case ArgValue::Kind::Bool:
      return j.is_boolean() && j.get<bool>() == v.boolean;
    case ArgValue::Kind::Unsigned:
      return (j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0)) &&
             j.get<uint64_t>() == v.unsigned_value;
    case ArgValue::Kind::Negative:
      return j.is_number_integer() && j.get<int64_t>() == v.negative_value;
    case ArgValue::Kind::Float:
      return j.is_number_float() && j.get<double>() == v.float_value;
    case ArgValue::Kind::String:
      return j.is_string() && j.get_ref<const std::string&>() == v.text;
    case ArgValue::Kind::Array:
      if (!j.is_array() || j.size() != v.items.size()) return false;
      for (size_t i = 0; i < v.items.size(); ++i)
        if (!same(v.items[i], j[i])) return false;
      return true;
    case ArgValue::Kind::Object: {
      if (!j.is_object()) return false;
      size_t keys = 0;
      for (const auto& [key, value] : j.items()) {
        const ArgValue* found = v.find(key);
        if (!found || !same(*found, value)) return false;
        ++keys;
      }
      // Every member's key is one of nlohmann's (repeats collapse there).
      for (const auto& m : v.members)
        if (!j.contains(m.key)) return false;
      return keys == j.size();
    }
  }
  return false;
}

// Every decoder on one value: each answers, and a type error names the value.
void decode_all(const ArgValue& v) {
  FUZZ_CHECK(!describe_value(v).empty());
  FUZZ_CHECK(decode_string(v).ok() == (v.kind == ArgValue::Kind::String));
  FUZZ_CHECK(decode_bool(v).ok() == (v.kind == ArgValue::Kind::Bool));
  FUZZ_CHECK(decode_u64(v).ok() == (v.kind == ArgValue::Kind::Unsigned));
  FUZZ_CHECK(decode_u32(v).ok() == (v.kind == ArgValue::Kind::Unsigned && v.unsigned_value <= UINT32_MAX));
  (void)decode_optional_string_list(v);
  auto record = decode_record<Sample>(
      v, "Sample",
      {field("name", &Sample::name, decode_string), field("count", &Sample::count, decode_u32, true),
       field("on", &Sample::on, decode_bool, true)});
  if (!record) FUZZ_CHECK(!record.error().empty());
  CommandArgs args("sample", &v);
  auto name = args.get<std::string>("name", decode_string);
  if (!name) FUZZ_CHECK(name.error().starts_with("invalid args `name` for command `sample`: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_arg_json(text);
  json reference = json::parse(text, nullptr, false);
  bool readable = !reference.is_discarded() && depth(reference) <= kMaxArgDepth;
  FUZZ_CHECK(parsed.ok() == readable);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().starts_with("invalid JSON"));
    return 0;
  }
  FUZZ_CHECK(same(*parsed, reference));
  ArgValue copy = *parsed;  // copies and destroys as deep as the limit
  FUZZ_CHECK(same(copy, reference));
  decode_all(copy);
  for (const auto& item : copy.items) decode_all(item);
  for (const auto& m : copy.members) decode_all(m.value);
  return 0;
}
