#include "setup/apply_result.hpp"

namespace tessary {

namespace {

template <class T>
void write_or_null(JsonOut& out, const std::optional<T>& part) {
  if (part)
    write_json(out, *part);
  else
    out.null();
}

// The number, or null.
void serialize_claude_model_count(JsonOut& out, const std::optional<uint64_t>& count) {
  if (count)
    out.number(*count);
  else
    out.null();
}

}  // namespace

std::string serialize_apply_result(const ApplyResult& result) {
  JsonOut out;
  out.begin_object();
  out.key("env");
  write_or_null(out, result.env);
  out.key("config");
  write_or_null(out, result.config);
  out.key("catalog");
  write_or_null(out, result.catalog);
  out.key("claudeModelCount");
  serialize_claude_model_count(out, result.claudeModelCount);
  out.key("notes").strings(result.notes);
  out.end_object();
  return out.take();
}

}  // namespace tessary
