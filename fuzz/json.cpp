// The JSON reader. The first byte picks the options (bit 0: JSON5, bit 1:
// repeated keys refused, bit 2: a byte order mark skipped in strict mode), the
// rest is the text. What reads in strict JSON reads the same in JSON5; what
// reads and is written (both written forms) reads back equal.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "formats/json_helpers.hpp"
#include "formats/json_reader.hpp"

using namespace tessary;
using nlohmann::json;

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
