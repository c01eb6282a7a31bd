// The Codex model catalog "tessary-models.json": one entry for the selected
// model and one for every other verified chat model, each built from a fixed
// template, then Codex's own built-in entry for the model, then the gateway's
// model information, and finally brought into the shape Codex lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "gateway/model_info.hpp"

namespace tessary {

inline constexpr std::string_view kCatalogRequiresModel = "Codex catalog requires a model";
inline constexpr std::string_view kCannotSerializeCatalog = "Cannot serialize Codex catalog";

// The context size given to a model that no source describes usably.
inline constexpr uint64_t kDefaultContextWindow = 32768;

struct CodexCatalog {
  std::string text;                  // {"models":[...]}, keys sorted, final line break
  size_t model_count = 0;            // entries written
  size_t default_context_count = 0;  // entries that got kDefaultContextWindow
};

// `builtin` is what `codex debug models --bundled` printed (an object whose
// "models" is an array), or nothing. The catalog ids are the trimmed model,
// then the trimmed ids of the list, blanks and repeats left out.
Result<CodexCatalog> build_codex_catalog(std::string_view model, const std::vector<std::string>& model_ids,
                                         const std::optional<nlohmann::json>& builtin,
                                         const std::vector<ModelInfo>& infos);

// The gateway's model information in the catalog's names, written over what
// `entry` holds: each value the record has, and what Codex reads for what it
// says (no reasoning summaries: default_reasoning_summary "none"; no
// verbosity: default_verbosity null; vision: the input modalities).
void set_catalog_fields(nlohmann::json& entry, const ModelInfo& info);

// The position of the level's "effort" word among kReasoningLevels; any other
// level (another word, no word, not an object) ranks after all of them.
size_t effort_rank(const nlohmann::json& level);

}  // namespace tessary
