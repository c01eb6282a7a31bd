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

}  // namespace

std::string serialize_apply_result(const ApplyResult& result) {
  JsonOut out;
  out.begin_object();
  out.key("env");
  write_or_null(out, result.env);
  out.key("config");
  write_or_null(out, result.config);
  for (const auto& [key, json] : result.parts) out.key(key).raw(json);
  out.key("notes").strings(result.notes);
  out.end_object();
  return out.take();
}

}  // namespace tessary
