/*
 * Writes an ApplyResult as one compact JSON object: an absent env or config becomes null, and each
 * tool part's stored text is inserted raw.
 */
#include "setup/apply_result.hpp"

namespace tessary {

std::string serialize_apply_result(const ApplyResult& result) {
  JsonOut out;
  out.begin_object();
  out.key("env").or_null(result.env);
  out.key("config").or_null(result.config);
  for (const auto& [key, json] : result.parts) out.key(key).raw(json);
  out.key("notes").strings(result.notes);
  out.end_object();
  return out.take();
}

}  // namespace tessary
