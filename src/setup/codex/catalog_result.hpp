// What an apply reports of the Codex model catalog it wrote: Codex's part of
// the apply answer, `catalog`. Apart from codex_config.hpp, which carries the
// JSON library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json_out.hpp"

namespace tessary {

// The catalog written by an apply.
struct CatalogResult {
  std::string path;                   // as computed by codex_catalog_paths, links not followed
  std::optional<std::string> backup;  // the catalog file's backup, when it had old content
  uint64_t model_count = 0;
  uint64_t default_context_count = 0;
};

// {"path":...,"backup":...|null,"modelCount":N,"defaultContextCount":N}
void write_json(JsonOut& out, const CatalogResult& catalog);

}  // namespace tessary
