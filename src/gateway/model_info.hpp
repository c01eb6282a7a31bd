// A gateway's model-information listing read into the system's own record of
// one chat model, ModelInfo: the capability keys that the Codex catalog, the
// Claude model picker and apply read, in value forms they can rely on. The
// deployments of one model name are merged into one record that claims only
// what all of them support.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "gateway/model_info_fwd.hpp"

namespace tessary {

// The reasoning-effort words, in their order; compared exactly.
inline constexpr std::array<std::string_view, 8> kReasoningLevels = {
    "none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"};

struct ModelInfo {
  std::string id;  // the model name, trimmed; an id of the model list
  // Up to twelve capability keys, in byte order: display_name, description,
  // context_window, max_context_window, supports_parallel_tool_calls,
  // supports_reasoning_summaries, support_verbosity, default_reasoning_summary,
  // input_modalities, supported_reasoning_levels (presets {description,
  // effort}), default_reasoning_level, default_verbosity (may be null).
  nlohmann::json fields = nlohmann::json::object();
  std::map<std::string, bool> level_flags;  // ReasoningLevel word -> stated support
  // supports_reasoning stated as false, or not stated and nothing else of
  // the listing speaks of reasoning
  bool reasoning_off = false;
  std::optional<uint64_t> max_output_tokens;  // > 0
};

// The refusal of parse_model_info: the listing is no object with a "data" array.
inline constexpr std::string_view kInvalidModelInfo = "Invalid model/info response";

// One record per requested chat model, in ascending byte order of id. Only a
// listing without an object root holding a "data" array is refused; every
// other irregularity drops a value, a key or an entry.
Result<std::vector<ModelInfo>> parse_model_info(const std::vector<std::string>& requested,
                                                const nlohmann::json& listing);

// The listing's text as the gateway sends it, read as it arrives, once: of
// each entry only what the records need is built, and only the entry being
// read is held. A text that is no JSON object (strict) is refused as a
// listing without a "data" array is.
class ModelInfoReader {
 public:
  // `requested` must outlive the reader.
  ModelInfoReader(const std::vector<std::string>& requested, ModelDetail detail);
  ~ModelInfoReader();
  ModelInfoReader(const ModelInfoReader&) = delete;
  ModelInfoReader& operator=(const ModelInfoReader&) = delete;

  void feed(std::string_view part);
  // After the last part, one of these, as the detail asked.
  Result<std::vector<ModelInfo>> records() &&;
  Result<std::vector<std::string>> names() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The same for a whole text at once; the gateway check feeds the reader as
// the answer arrives.
Result<std::vector<ModelInfo>> read_model_info(const std::vector<std::string>& requested, std::string_view listing);
Result<std::vector<std::string>> read_chat_model_names(const std::vector<std::string>& requested,
                                                       std::string_view listing);

// The value of `key` for a listing entry: from its `model_info` object when
// that holds the key with a non-null value, else from the entry itself when
// non-null, else nothing. A value of the wrong form found first still decides.
const nlohmann::json* model_info_lookup(const nlohmann::json& entry, std::string_view key);

// One element of a level list as a preset {description, effort}, or nothing
// when it names no ReasoningLevel word or one already in `seen`.
std::optional<nlohmann::json> reasoning_level_preset(std::set<std::string>& seen, const nlohmann::json& element);

// The entry's supports_{word}_reasoning_effort when it is a boolean.
std::optional<std::pair<std::string, bool>> level_support_flag(const nlohmann::json& entry, std::string_view word);

// The deployments of one name (listing order) as one record, claiming only
// what all of them support; nothing when there is none.
std::optional<ModelInfo> merge_model_entries(std::vector<ModelInfo> entries);

}  // namespace tessary
