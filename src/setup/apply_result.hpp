// The answer of apply_setup and restore_setup: what was written, what the
// legacy cleanup did, and the notes for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_out.hpp"
#include "files/file_writer.hpp"
#include "setup/codex/catalog_result.hpp"
#include "setup/legacy_env.hpp"

namespace tessary {

struct ApplyResult {
  std::optional<EnvCleanupReport> env;  // none: no cleanup ran, or the key did not open
  std::optional<WrittenFile> config;
  std::optional<CatalogResult> catalog;
  std::optional<uint64_t> claudeModelCount;
  std::vector<std::string> notes;  // in the order the steps appended them
};

// Compact: {"env":...,"config":...,"catalog":...,"claudeModelCount":...,"notes":[...]},
// an absent part as null.
std::string serialize_apply_result(const ApplyResult& result);

}  // namespace tessary
