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
#include "files/file_writer.hpp"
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

// The catalog checked and ready to be written: a gateway may list a hundred
// thousand models, whose catalog is over 100 MB, so the text is made as it
// is written. It points into what plan_codex_catalog was given (the model,
// the ids, the records), which must outlive it.
class CodexCatalogPlan {
 public:
  size_t model_count() const { return ids_.size(); }
  size_t default_context_count() const { return default_context_count_; }
  // The text of build_codex_catalog, in pieces.
  void write(TextSink& out) const;

 private:
  friend Result<CodexCatalogPlan> plan_codex_catalog(std::string_view, const std::vector<std::string>&,
                                                     const std::optional<nlohmann::json>&,
                                                     const std::vector<ModelInfo>&);
  std::vector<std::string_view> ids_;
  std::vector<const ModelInfo*> infos_;  // each id's, or null
  // The entries of ids Codex has a built-in entry for, by place, as written.
  std::vector<std::pair<size_t, std::string>> builtin_texts_;
  size_t default_context_count_ = 0;
};

// `builtin` is what `codex debug models --bundled` printed (an object whose
// "models" is an array), or nothing. The catalog ids are the trimmed model,
// then the trimmed ids of the list, blanks and repeats left out. Every check
// is made here: a plan's text is never refused.
Result<CodexCatalogPlan> plan_codex_catalog(std::string_view model, const std::vector<std::string>& model_ids,
                                            const std::optional<nlohmann::json>& builtin,
                                            const std::vector<ModelInfo>& infos);

// The same catalog as one text.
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
