// The JSON reader. The first byte picks the options (bit 0: JSON5, bit 1:
// repeated keys refused, bit 2: a byte order mark skipped in strict mode) and
// the size of the parts the text arrives in (bits 3-7), the rest is the text.
// What reads in strict JSON reads the same in JSON5; what reads and is
// written (both written forms) reads back equal. The stream readers read
// what read_json reads: through cursors the same value or the same error, in
// parts the same object (strict, a root object only).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"
#include "support/json_cursors.hpp"

using namespace tessary;
using nlohmann::json;
using tessary::testing::rebuilt;
using tessary::testing::streamed_object;

namespace {

bool finite_throughout(const json& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_structured())
    for (const auto& item : v)
      if (!finite_throughout(item)) return false;
  return true;
}

// Both forms read back as the value they were written from; only a value
// with Infinity or NaN (JSON5 has them, JSON not) cannot be written.
void written_reads_back(const json& value) {
  auto sorted = write_json_sorted(value);
  FUZZ_CHECK(sorted.ok() == finite_throughout(value));
  if (!sorted) return;
  auto again = read_json(*sorted, {.refuse_repeated_keys = true});
  FUZZ_CHECK(again.ok() && json_equal(*again, value));

  auto declared = write_json_declared(nlohmann::ordered_json(value));
  FUZZ_CHECK(declared.ok());
  auto declared_again = read_json(*declared, {.refuse_repeated_keys = true});
  FUZZ_CHECK(declared_again.ok() && json_equal(*declared_again, value));
}

// Equal as json_equal has it, a NaN being the same as a NaN.
bool same(const json& a, const json& b) {
  if (a.is_number_float() && b.is_number_float() && std::isnan(a.get<double>()) && std::isnan(b.get<double>()))
    return true;
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !same(*it, b.at(it.key()))) return false;
    return true;
  }
  return json_equal(a, b);
}

void streams_agree(std::string_view text, const JsonReadOptions& options, const Result<json>& read, size_t part) {
  json value;
  auto streamed = read_json_stream(text, options, [&](JsonCursor& root) { value = rebuilt(root); });
  FUZZ_CHECK(streamed.ok() == read.ok());
  if (read)
    FUZZ_CHECK(same(value, *read));
  else
    FUZZ_CHECK(streamed.error() == read.error());

  if (options.syntax != JsonSyntax::strict || options.refuse_repeated_keys || options.skip_bom) return;
  // Some arrays whole, some by element.
  auto parts = streamed_object(text, part, [](std::string_view key) { return key.size() % 2 == 0; });
  FUZZ_CHECK(parts.ok() == (read.ok() && read->is_object()));
  if (parts) FUZZ_CHECK(same(*parts, *read));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  JsonReadOptions options;
  options.syntax = (mode & 1) ? JsonSyntax::json5 : JsonSyntax::strict;
  options.refuse_repeated_keys = (mode & 2) != 0;
  options.skip_bom = (mode & 4) != 0;

  auto read = read_json(text, options);
  streams_agree(text, options, read, (mode >> 3) + 1u);
  if (!read) {
    FUZZ_CHECK(read.error().find(" at line ") != std::string::npos);
    return 0;
  }
  if (options.syntax == JsonSyntax::strict) {
    JsonReadOptions json5 = options;
    json5.syntax = JsonSyntax::json5;
    auto as_json5 = read_json(text, json5);
    FUZZ_CHECK(as_json5.ok() && json_equal(*as_json5, *read));
  }
  written_reads_back(*read);
  return 0;
}
