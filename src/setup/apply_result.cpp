#include "setup/apply_result.hpp"

namespace tessary {

std::string serialize_apply_result(const ApplyResult& result) {
  JsonOut out;
  out.begin_object();
  out.key("env").or_null(result.env);
  out.key("config").or_null(result.config);
  out.key("catalog").or_null(result.catalog);
  out.key("claudeModelCount").or_null(result.claudeModelCount);
  out.key("notes").strings(result.notes);
  out.end_object();
  return out.take();
}

}  // namespace tessary
