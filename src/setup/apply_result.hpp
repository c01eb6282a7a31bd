// The answer of apply_setup and restore_setup: what was written, what the
// legacy cleanup did, the parts of the answer that are a tool's own, and the
// notes for the user.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json_out.hpp"
#include "files/file_writer.hpp"
#include "setup/legacy_env.hpp"

namespace tessary {

struct ApplyResult {
  std::optional<EnvCleanupReport> env;  // none: no cleanup ran, or the key did not open
  std::optional<WrittenFile> config;
  // The tools' own parts (ToolSetup::answer_parts): key -> its JSON text.
  std::map<std::string, std::string, std::less<>> parts;
  std::vector<std::string> notes;  // in the order the steps appended them
};

// Compact: {"env":...,"config":...,<the parts in key order>,"notes":[...]},
// an absent env or config as null.
std::string serialize_apply_result(const ApplyResult& result);

}  // namespace tessary
