/*
 * Writes an apply's catalog report as one JSON object, its backup null when the catalog file had
 * no old content kept.
 */
#include "setup/codex/catalog_result.hpp"

namespace tessary {

void write_json(JsonOut& out, const CatalogResult& catalog) {
  out.begin_object()
      .key("path")
      .string(catalog.path)
      .key("backup")
      .or_null(catalog.backup)
      .key("modelCount")
      .number(catalog.model_count)
      .key("defaultContextCount")
      .number(catalog.default_context_count)
      .end_object();
}

}  // namespace tessary
