// A gateway's model-information listing read into the system's own record of
// one chat model, ModelInfo: what the gateway says of the model that the
// tools' setups read, each in one value form they can rely on and absent
// where the gateway says nothing usable. The deployments of one model name
// are merged into one record that claims only what all of them support.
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
inline constexpr std::array<std::string_view, 8> kReasoningLevels = {"none", "minimal", "low", "medium",
                                                                     "high", "xhigh",   "max", "ultra"};

// One effort level a model offers: a kReasoningLevels word and the gateway's
// text for it (the word itself when the gateway gives none).
struct ReasoningLevel {
  std::string effort;
  std::string description;
  bool operator==(const ReasoningLevel&) const = default;
};

struct ModelInfo {
  std::string id;                           // the model name, trimmed; an id of the model list
  std::optional<std::string> display_name;  // not blank
  std::optional<std::string> description;   // not blank
  // Tokens in: the window, and the largest it may be raised to (read with
  // the window and never below it; deployments that differ only in the
  // window keep the largest alone).
  std::optional<uint64_t> context_window;
  std::optional<uint64_t> max_context_window;
  std::optional<uint64_t> max_output_tokens;  // > 0
  std::optional<bool> parallel_tool_calls;
  std::optional<bool> reasoning_summaries;
  std::optional<bool> verbosity;  // takes a verbosity setting
  // "low", "medium" or "high"; never with verbosity stated false.
  std::optional<std::string> default_verbosity;
  std::optional<std::vector<std::string>> input_modalities;  // {"text"} or {"text", "image"}
  // The levels offered, in the gateway's order; may be empty (no effort at all).
  std::optional<std::vector<ReasoningLevel>> reasoning_levels;
  std::optional<std::string> default_reasoning_level;  // as sent, any text
  std::map<std::string, bool> level_flags;             // kReasoningLevels word -> stated support
  // supports_reasoning stated as false, or not stated and nothing else of
  // the listing speaks of reasoning
  bool reasoning_off = false;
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

// One element of a level list (a word, or an object with "effort" and
// perhaps "description") as a level, or nothing when it names no
// kReasoningLevels word or one already in `seen`.
std::optional<ReasoningLevel> reasoning_level_preset(std::set<std::string>& seen, const nlohmann::json& element);

// The entry's supports_{word}_reasoning_effort when it is a boolean.
std::optional<std::pair<std::string, bool>> level_support_flag(const nlohmann::json& entry, std::string_view word);

// The deployments of one name (listing order) as one record, claiming only
// what all of them support; nothing when there is none.
std::optional<ModelInfo> merge_model_entries(std::vector<ModelInfo> entries);

}  // namespace tessary
