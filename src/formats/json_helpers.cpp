/*
 * Structural JSON comparison and pretty writing for both json flavours. equal walks arrays by
 * position and objects by key lookup, and compares numbers through number_kind, so integer storage
 * does not matter but integer versus float does; write_pretty refuses non-finite numbers and
 * invalid UTF-8 before giving two-space indented text; keep_byte_order_mark carries a read file's
 * UTF-8 byte order mark onto new text.
 */
#include "formats/json_helpers.hpp"

#include <cmath>
#include <cstdint>

namespace tessary {

namespace {

// Floats form their own kind, so 1.0 and 1 compare unequal.
enum class NumberKind { non_negative, negative, fractional };

template <class J>
NumberKind number_kind(const J& v) {
  if (v.is_number_float()) return NumberKind::fractional;
  if (v.is_number_unsigned()) return NumberKind::non_negative;
  // A signed integer that is not negative joins the unsigned kind, so 5 stored signed matches 5
  // stored unsigned.
  return v.template get<int64_t>() < 0 ? NumberKind::negative : NumberKind::non_negative;
}

template <class J>
bool numbers_equal(const J& a, const J& b) {
  NumberKind k = number_kind(a);
  if (k != number_kind(b)) return false;
  switch (k) {
    case NumberKind::fractional:
      return a.template get<double>() == b.template get<double>();
    case NumberKind::negative:
      return a.template get<int64_t>() == b.template get<int64_t>();
    case NumberKind::non_negative:
      // Both are >= 0 here, so the unsigned view is exact for either storage.
      return a.template get<uint64_t>() == b.template get<uint64_t>();
  }
  return false;
}

template <class J>
bool equal(const J& a, const J& b) {
  // Numbers are handled before the type check because signed and unsigned integers report
  // different types.
  if (a.is_number() && b.is_number()) return numbers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case nlohmann::json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i])) return false;
      return true;
    }
    case nlohmann::json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        // With sizes equal, finding each of a's keys in b makes key order irrelevant, which
        // matters for ordered_json.
        auto other = b.find(it.key());
        if (other == b.end() || !equal(*it, *other)) return false;
      }
      return true;
    }
    case nlohmann::json::value_t::discarded:
      return false;
    default:
      return a == b;  // null, boolean, string, binary
  }
}

template <class J>
bool has_non_finite(const J& v) {
  if (v.is_number_float()) return !std::isfinite(v.template get<double>());
  if (v.is_structured())
    for (const auto& item : v)
      if (has_non_finite(item)) return true;
  return false;
}

template <class J>
Result<std::string> write_pretty(const J& value, bool final_line_break) {
  // Checked first because dump would write a non-finite float as null.
  if (has_non_finite(value)) return err("Infinity or NaN cannot be written as JSON");
  std::string out;
  try {
    out = value.dump(2);
  } catch (const nlohmann::json::type_error&) {
    // The one type error dump raises: a string that is not valid UTF-8.
    return err("text that is not valid UTF-8 cannot be written as JSON");
  }
  if (final_line_break) out.push_back('\n');
  return out;
}

}  // namespace

bool json_equal(const nlohmann::json& a, const nlohmann::json& b) { return equal(a, b); }
bool json_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) { return equal(a, b); }

Result<std::string> write_json_sorted(const nlohmann::json& value) { return write_pretty(value, true); }

Result<std::string> write_json_declared(const nlohmann::ordered_json& value) { return write_pretty(value, false); }

std::string keep_byte_order_mark(std::string_view read, std::string text) {
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  // The mark is added only when the read text began with it and the new text lacks it, so it is
  // never doubled.
  if (read.starts_with(bom) && !std::string_view(text).starts_with(bom)) text.insert(0, bom);
  return text;
}

}  // namespace tessary
