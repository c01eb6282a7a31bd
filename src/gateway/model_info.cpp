#include "gateway/model_info.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <unordered_map>

#include "core/text.hpp"
#include "formats/json_reader.hpp"

namespace tessary {
namespace {

using nlohmann::json;

// A whole number from 1 to 2^64-1, also when written with a zero fraction or
// an exponent: LiteLLM keeps its limits as floats and sends 2000000.0. A
// fraction (128000.5) and a number in a string ("128000") are not. A float
// counts by the double it reads as, which for Python's shortest form (what
// LiteLLM writes) is the value written.
std::optional<uint64_t> positive_integer(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto n = v->get<uint64_t>();
    if (n > 0) return n;
  } else if (v->is_number_integer()) {
    auto n = v->get<int64_t>();
    if (n > 0) return static_cast<uint64_t>(n);
  } else if (v->is_number_float()) {
    constexpr double kPastLargest = 18446744073709551616.0;  // 2^64
    double d = v->get<double>();
    if (d >= 1 && d < kPastLargest && std::floor(d) == d) return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

bool is_reasoning_level(std::string_view word) {
  return std::find(kReasoningLevels.begin(), kReasoningLevels.end(), word) != kReasoningLevels.end();
}

std::optional<std::string> non_blank_text(const json* v) {
  if (!v || !v->is_string() || trim_unicode_space(v->get_ref<const std::string&>()).empty()) return std::nullopt;
  return v->get<std::string>();
}

// Every key an entry is read for, on itself or in its model_info: what
// entry_name, is_chat_entry, build_record and the level flags look up. The
// read keeps only these, each in a place of its own (EntryValues): the
// lookups below name their keys as EntryKey, which the compiler checks
// against this list. Sorted, for the search.
constexpr std::string_view kEntryKeys[] = {
    "context_length",
    "context_window",
    "default_reasoning_effort",
    "default_reasoning_level",
    "default_verbosity",
    "description",
    "display_name",
    "id",
    "max_context_window",
    "max_input_tokens",
    "max_output_tokens",
    "max_tokens",
    "mode",
    "model_info",
    "model_name",
    "reasoning_effort_levels",
    "support_verbosity",
    "supported_reasoning_levels",
    "supports_high_reasoning_effort",
    "supports_low_reasoning_effort",
    "supports_max_reasoning_effort",
    "supports_medium_reasoning_effort",
    "supports_minimal_reasoning_effort",
    "supports_none_reasoning_effort",
    "supports_parallel_function_calling",
    "supports_parallel_tool_calls",
    "supports_reasoning",
    "supports_reasoning_summaries",
    "supports_ultra_reasoning_effort",
    "supports_verbosity",
    "supports_vision",
    "supports_xhigh_reasoning_effort",
    "type",
};
constexpr size_t kKeyCount = std::size(kEntryKeys);

static_assert(std::is_sorted(std::begin(kEntryKeys), std::end(kEntryKeys)));

// The key's place in kEntryKeys, or kKeyCount.
constexpr size_t key_index(std::string_view key) {
  auto it = std::lower_bound(std::begin(kEntryKeys), std::end(kEntryKeys), key);
  return it != std::end(kEntryKeys) && *it == key ? static_cast<size_t>(it - std::begin(kEntryKeys)) : kKeyCount;
}

// A key of kEntryKeys, named where it is looked up.
struct EntryKey {
  size_t index;
  consteval EntryKey(const char* key) : index(key_index(key)) {
    if (index == kKeyCount) throw "a key that kEntryKeys lacks";
  }
};

// The level flags' keys, supports_{word}_reasoning_effort, by the word's
// place in kReasoningLevels.
constexpr auto kFlagKeys = [] {
  std::array<size_t, kReasoningLevels.size()> keys{};
  constexpr std::string_view head = "supports_", tail = "_reasoning_effort";
  for (size_t w = 0; w < kReasoningLevels.size(); ++w) {
    keys[w] = kKeyCount;
    std::string_view word = kReasoningLevels[w];
    for (size_t k = 0; k < kKeyCount; ++k) {
      std::string_view key = kEntryKeys[k];
      if (key.size() == head.size() + word.size() + tail.size() && key.starts_with(head) && key.ends_with(tail) &&
          key.substr(head.size(), word.size()) == word)
        keys[w] = k;
    }
  }
  return keys;
}();
static_assert(std::none_of(kFlagKeys.begin(), kFlagKeys.end(), [](size_t k) { return k == kKeyCount; }));

// An entry as far as it is read: for each key of kEntryKeys the value the
// entry itself gives it and the one its model_info gives it (model_info only
// when that is an object), the last of a key given twice; every other key is
// left out. Kept from entry to entry, so that its places are made once.
class EntryValues {
 public:
  void clear() {
    for (size_t k = 0; k < kKeyCount; ++k) {
      if (own_has_[k]) own_[k] = nullptr;
      if (nested_has_[k]) nested_[k] = nullptr;
    }
    own_has_.reset();
    nested_has_.reset();
    nested_object_ = false;
  }

  // The place of a key of the entry itself.
  json& own_slot(size_t k) {
    own_has_.set(k);
    return own_[k];
  }
  // A model_info that comes again takes the place of the one before.
  void start_model_info(bool object) {
    for (size_t k = 0; k < kKeyCount; ++k)
      if (nested_has_[k]) nested_[k] = nullptr;
    nested_has_.reset();
    nested_object_ = object;
  }
  json& nested_slot(size_t k) {
    nested_has_.set(k);
    return nested_[k];
  }

  // The entry's own value, null included; nothing when it has no such key.
  const json* own(EntryKey key) const { return own_has_[key.index] ? &own_[key.index] : nullptr; }

  // model_info_lookup's rule: model_info's value when that object holds the
  // key with a non-null value, else the entry's own when non-null.
  const json* lookup(size_t k) const {
    if (nested_object_ && nested_has_[k] && !nested_[k].is_null()) return &nested_[k];
    if (own_has_[k] && !own_[k].is_null()) return &own_[k];
    return nullptr;
  }
  const json* lookup(EntryKey key) const { return lookup(key.index); }

 private:
  std::array<json, kKeyCount> own_, nested_;
  std::bitset<kKeyCount> own_has_, nested_has_;
  bool nested_object_ = false;
};

// The entry's name: its own model_name when it has that key at all, else its
// own id; never model_info's (there, id is a deployment's).
std::optional<std::string_view> entry_name(const EntryValues& entry) {
  const json* name = entry.own("model_name");
  if (!name) name = entry.own("id");
  if (!name || !name->is_string()) return std::nullopt;
  auto trimmed = trim_unicode_space(name->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// "responses": served only through the Responses API (LiteLLM's mode for the
// *-codex and *-pro models), which Codex speaks and the other tools reach
// through the gateway like any chat model.
bool is_chat_entry(const EntryValues& entry) {
  const json* mode = entry.lookup("mode");
  if (!mode) mode = entry.lookup("type");
  if (!mode || !mode->is_string()) return false;
  const auto& m = mode->get_ref<const std::string&>();
  return m == "chat" || m == "responses";
}

// Whether the record says that the model does not reason: supports_reasoning
// false, or not stated (LiteLLM sends null for most models that do not
// reason, and reads it as "no") with nothing else that speaks of reasoning:
// no level list, no level flag that is true, no default level. Sending an
// effort to such a model fails every request.
bool reasoning_off(const EntryValues& entry, const ModelInfo& info) {
  if (const json* stated = entry.lookup("supports_reasoning")) return stated->is_boolean() && !stated->get<bool>();
  const json* levels = entry.lookup("supported_reasoning_levels");
  if (!levels) levels = entry.lookup("reasoning_effort_levels");
  if (levels && levels->is_array()) return false;
  for (const auto& [word, supported] : info.level_flags)
    if (supported) return false;
  return !info.default_reasoning_level;
}

// The first of `sources` that holds a boolean.
std::optional<bool> first_boolean(const EntryValues& entry, std::initializer_list<EntryKey> sources) {
  for (auto source : sources)
    if (const json* v = entry.lookup(source); v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

ModelInfo build_record(const EntryValues& entry, std::string_view name) {
  ModelInfo info;
  auto of = [&entry](EntryKey key) { return entry.lookup(key); };

  info.display_name = non_blank_text(of("display_name"));
  info.description = non_blank_text(of("description"));

  for (EntryKey key : std::initializer_list<EntryKey>{"context_window", "context_length", "max_input_tokens"}) {
    auto n = positive_integer(of(key));
    if (!n) continue;
    info.context_window = *n;
    info.max_context_window = std::max(*n, positive_integer(of("max_context_window")).value_or(0));
    break;
  }

  info.parallel_tool_calls = first_boolean(entry,
                                           {"supports_parallel_tool_calls", "supports_parallel_function_calling"});
  info.reasoning_summaries = first_boolean(entry, {"supports_reasoning_summaries"});
  info.verbosity = first_boolean(entry, {"support_verbosity", "supports_verbosity"});

  if (auto vision = first_boolean(entry, {"supports_vision"}))
    info.input_modalities = *vision ? std::vector<std::string>{"text", "image"} : std::vector<std::string>{"text"};

  const json* levels = of("supported_reasoning_levels");
  if (!levels) levels = of("reasoning_effort_levels");
  if (levels && levels->is_array()) {
    std::set<std::string> seen;
    std::vector<ReasoningLevel> offered;
    for (const auto& element : *levels)
      if (auto level = reasoning_level_preset(seen, element)) offered.push_back(std::move(*level));
    if (levels->empty() || !offered.empty()) info.reasoning_levels = std::move(offered);
  }

  const json* level = of("default_reasoning_level");
  if (!level) level = of("default_reasoning_effort");
  if (level && level->is_string()) info.default_reasoning_level = level->get<std::string>();

  if (const json* v = of("default_verbosity"); v && v->is_string() && info.verbosity != false) {
    const auto& s = v->get_ref<const std::string&>();
    if (s == "low" || s == "medium" || s == "high") info.default_verbosity = s;
  }

  info.id = name;
  for (size_t w = 0; w < kReasoningLevels.size(); ++w)
    if (const json* v = entry.lookup(kFlagKeys[w]); v && v->is_boolean())
      info.level_flags.emplace(kReasoningLevels[w], v->get<bool>());
  info.reasoning_off = reasoning_off(entry, info);
  info.max_output_tokens = positive_integer(of("max_output_tokens"));
  if (!info.max_output_tokens) info.max_output_tokens = positive_integer(of("max_tokens"));
  return info;
}

bool is_entry_key(std::string_view key) { return key_index(key) != kKeyCount; }

// Of those, what entry_name reads of the entry itself; the rest is looked up
// in model_info as well.
bool is_own_key(std::string_view key) { return key == "id" || key == "model_info" || key == "model_name"; }
bool is_lookup_key(std::string_view key) { return is_entry_key(key) && !is_own_key(key); }

// What a names-only read looks up: entry_name and is_chat_entry.
bool is_chat_key(std::string_view key) { return key == "mode" || key == "type"; }
bool is_name_key(std::string_view key) { return is_own_key(key) || is_chat_key(key); }

// The keys read of an entry, and of its model_info.
struct EntryKeys {
  bool (*own)(std::string_view);
  bool (*nested)(std::string_view);
};
constexpr EntryKeys kRecordKeys{is_entry_key, is_lookup_key};
constexpr EntryKeys kNamesKeys{is_name_key, is_chat_key};

// The entries of one listing, gathered into records, or only into the
// names the records would have. A gateway may list a hundred thousand
// models: the first deployment of each requested name has its record in the
// name's own place, made once, and the records are handed on from there.
class Records {
 public:
  Records(const std::vector<std::string>& requested, bool names_only)
      : requested_(requested), seen_(requested.size()), names_only_(names_only) {
    wanted_.reserve(requested.size());
    for (size_t i = 0; i < requested.size(); ++i) wanted_.emplace(requested[i], i);
    if (!names_only) firsts_.resize(requested.size());
  }

  void add(const EntryValues& entry) {
    auto name = entry_name(entry);
    if (!name) return;
    auto wanted = wanted_.find(*name);
    if (wanted == wanted_.end()) return;
    size_t at = wanted->second;
    if (!is_chat_entry(entry)) {
      seen_[at] |= kNonChat;
    } else if (names_only_) {
      seen_[at] |= kChat;
    } else if (!(seen_[at] & kRecord)) {
      seen_[at] |= kRecord;
      firsts_[at] = build_record(entry, *name);
    } else {
      more_[at].push_back(build_record(entry, *name));
    }
  }

  // One record per name, in byte order, the deployments of a name merged in
  // listing order.
  std::vector<ModelInfo> take() && {
    std::vector<size_t> order(requested_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Requested names come sorted from the check; others are put in order.
    bool sorted = std::is_sorted(requested_.begin(), requested_.end());
    if (!sorted)
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return requested_[a] < requested_[b]; });
    std::vector<ModelInfo> out;
    if (!sorted) out.reserve(firsts_.size());
    size_t kept = 0;
    for (size_t i : order) {
      if (!(seen_[i] & kRecord) || (seen_[i] & kNonChat)) continue;
      ModelInfo& first = firsts_[i];
      if (auto more = more_.find(i); more != more_.end()) {
        std::vector<ModelInfo> entries;
        entries.reserve(more->second.size() + 1);
        entries.push_back(std::move(first));
        for (auto& e : more->second) entries.push_back(std::move(e));
        more_.erase(more);
        first = std::move(*merge_model_entries(std::move(entries)));
      }
      // In order, each record moves to the front of the places: no second
      // list of them is made.
      if (!sorted)
        out.push_back(std::move(first));
      else if (kept++ != i)
        firsts_[kept - 1] = std::move(first);
    }
    if (!sorted) return out;
    firsts_.resize(kept);
    return std::move(firsts_);
  }

  // The names of those records: a chat deployment and no other.
  // (Requested names come sorted from the check: then so are these.)
  std::vector<std::string> take_names() && {
    std::vector<std::string> names;
    for (size_t i = 0; i < requested_.size(); ++i)
      if (seen_[i] == kChat) names.push_back(requested_[i]);
    if (!std::is_sorted(names.begin(), names.end())) std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static constexpr uint8_t kChat = 1, kNonChat = 2, kRecord = 4;
  const std::vector<std::string>& requested_;
  std::unordered_map<std::string_view, size_t> wanted_;  // the requested names and their place
  std::vector<uint8_t> seen_;                            // by that place: kChat, kNonChat, kRecord
  bool names_only_;
  std::vector<ModelInfo> firsts_;                            // by that place: the first deployment's record
  std::unordered_map<size_t, std::vector<ModelInfo>> more_;  // by that place: the later deployments' records
};

// An entry as far as it is read: the keys `keys` takes, model_info only
// when it is an object (and then only those keys of it), the last of a key
// given twice; the rest is checked and passed over.
void read_entry(JsonCursor& at, EntryKeys keys, EntryValues& entry) {
  entry.clear();
  at.members([&](std::string_view key, JsonCursor& value) {
    if (!keys.own(key)) return;
    json& slot = entry.own_slot(key_index(key));
    if (key != "model_info") {
      value.read(slot);
      return;
    }
    bool object = value.kind() == JsonCursor::Kind::object;
    entry.start_model_info(object);
    if (!object) {
      value.read(slot);
      return;
    }
    slot = nullptr;
    value.members([&](std::string_view inner, JsonCursor& v) {
      if (keys.nested(inner)) v.read(entry.nested_slot(key_index(inner)));
    });
  });
}

// The same of an entry read whole.
void entry_values(const json& entry, EntryValues& out) {
  out.clear();
  for (const auto& [key, value] : entry.items()) {
    size_t k = key_index(key);
    if (k == kKeyCount) continue;
    out.own_slot(k) = value;
    if (key != "model_info") continue;
    out.start_model_info(value.is_object());
    if (!value.is_object()) continue;
    for (const auto& [inner, v] : value.items())
      if (is_lookup_key(inner)) out.nested_slot(key_index(inner)) = v;
  }
}

}  // namespace

const json* model_info_lookup(const json& entry, std::string_view key) {
  if (!entry.is_object()) return nullptr;
  std::string k(key);
  if (auto nested = entry.find("model_info"); nested != entry.end() && nested->is_object())
    if (auto it = nested->find(k); it != nested->end() && !it->is_null()) return &*it;
  if (auto it = entry.find(k); it != entry.end() && !it->is_null()) return &*it;
  return nullptr;
}

std::optional<ReasoningLevel> reasoning_level_preset(std::set<std::string>& seen, const json& element) {
  const json* word = nullptr;
  if (element.is_string()) {
    word = &element;
  } else if (element.is_object()) {
    if (auto it = element.find("effort"); it != element.end() && it->is_string()) word = &*it;
  }
  if (!word) return std::nullopt;
  const auto& w = word->get_ref<const std::string&>();
  if (!is_reasoning_level(w) || !seen.insert(w).second) return std::nullopt;
  ReasoningLevel level{w, w};
  if (element.is_object())
    if (auto it = element.find("description"); it != element.end() && it->is_string())
      level.description = it->get<std::string>();
  return level;
}

std::optional<std::pair<std::string, bool>> level_support_flag(const json& entry, std::string_view word) {
  const json* v = model_info_lookup(entry, fill("supports_{}_reasoning_effort", {word}));
  if (!v || !v->is_boolean()) return std::nullopt;
  return std::pair<std::string, bool>(std::string(word), v->get<bool>());
}

namespace {

// The value of `member` when every entry holds the same, else nothing.
template <class T>
std::optional<T> shared_value(const std::vector<ModelInfo>& entries, std::optional<T> ModelInfo::*member) {
  const auto& first = entries.front().*member;
  bool shared = std::all_of(entries.begin(), entries.end(), [&](const ModelInfo& e) { return e.*member == first; });
  return shared ? first : std::nullopt;
}

// The first entry's levels (its order, its texts) that every entry offers.
// Without a list on each, an empty list on any still says "no effort".
std::optional<std::vector<ReasoningLevel>> common_levels(const std::vector<ModelInfo>& entries) {
  bool all_have = std::all_of(entries.begin(), entries.end(), [](const ModelInfo& e) { return e.reasoning_levels; });
  if (!all_have) {
    bool any_empty = std::any_of(entries.begin(), entries.end(),
                                 [](const ModelInfo& e) { return e.reasoning_levels && e.reasoning_levels->empty(); });
    return any_empty ? std::optional(std::vector<ReasoningLevel>{}) : std::nullopt;
  }
  std::vector<ReasoningLevel> common;
  for (const auto& level : *entries.front().reasoning_levels) {
    bool everywhere = std::all_of(entries.begin(), entries.end(), [&](const ModelInfo& e) {
      return std::any_of(e.reasoning_levels->begin(), e.reasoning_levels->end(),
                         [&](const ReasoningLevel& l) { return l.effort == level.effort; });
    });
    if (everywhere) common.push_back(level);
  }
  return common;
}

}  // namespace

std::optional<ModelInfo> merge_model_entries(std::vector<ModelInfo> entries) {
  if (entries.empty()) return std::nullopt;
  if (entries.size() == 1) return std::move(entries.front());
  ModelInfo merged;
  merged.id = entries.front().id;
  merged.display_name = shared_value(entries, &ModelInfo::display_name);
  merged.description = shared_value(entries, &ModelInfo::description);
  merged.context_window = shared_value(entries, &ModelInfo::context_window);
  merged.max_context_window = shared_value(entries, &ModelInfo::max_context_window);
  merged.parallel_tool_calls = shared_value(entries, &ModelInfo::parallel_tool_calls);
  merged.reasoning_summaries = shared_value(entries, &ModelInfo::reasoning_summaries);
  merged.verbosity = shared_value(entries, &ModelInfo::verbosity);
  merged.default_verbosity = shared_value(entries, &ModelInfo::default_verbosity);
  merged.input_modalities = shared_value(entries, &ModelInfo::input_modalities);
  merged.reasoning_levels = common_levels(entries);
  merged.default_reasoning_level = shared_value(entries, &ModelInfo::default_reasoning_level);

  merged.reasoning_off = std::any_of(entries.begin(), entries.end(),
                                     [](const ModelInfo& e) { return e.reasoning_off; });

  bool all_limited = std::all_of(entries.begin(), entries.end(),
                                 [](const ModelInfo& e) { return e.max_output_tokens; });
  if (all_limited)
    for (const auto& e : entries)
      merged.max_output_tokens = std::min(merged.max_output_tokens.value_or(*e.max_output_tokens),
                                          *e.max_output_tokens);

  for (auto word : kReasoningLevels) {
    std::string w(word);
    bool any_false = false, all_true = true;
    for (const auto& e : entries) {
      auto it = e.level_flags.find(w);
      if (it == e.level_flags.end()) {
        all_true = false;
      } else if (!it->second) {
        any_false = true;
      }
    }
    if (any_false) {
      merged.level_flags[w] = false;
    } else if (all_true) {
      merged.level_flags[w] = true;
    }
  }
  return merged;
}

Result<std::vector<ModelInfo>> parse_model_info(const std::vector<std::string>& requested, const json& listing) {
  if (!listing.is_object()) return err(std::string(kInvalidModelInfo));
  auto data = listing.find("data");
  if (data == listing.end() || !data->is_array()) return err(std::string(kInvalidModelInfo));
  Records records(requested, false);
  EntryValues values;
  for (const auto& entry : *data) {
    if (!entry.is_object()) continue;
    entry_values(entry, values);
    records.add(values);
  }
  return std::move(records).take();
}

struct ModelInfoReader::State {
  const std::vector<std::string>& requested;
  ModelDetail detail;
  // A repeated "data" counts by its last value, as in the tree.
  std::optional<Records> records;
  EntryValues entry;
  JsonObjectStream stream{{
      [this](std::string_view key) {
        if (key != "data") return false;
        records.emplace(requested, detail == ModelDetail::names);
        return true;
      },
      [this](std::string_view key, JsonCursor&) {
        if (key == "data") records.reset();  // no array
      },
      [this](JsonCursor& element) {
        if (element.kind() != JsonCursor::Kind::object) return;
        read_entry(element, detail == ModelDetail::names ? kNamesKeys : kRecordKeys, entry);
        records->add(entry);
      },
  }};

  State(const std::vector<std::string>& requested, ModelDetail detail) : requested(requested), detail(detail) {}

  std::optional<Records> finish() {
    if (!stream.finish()) return std::nullopt;
    return std::move(records);
  }
};

ModelInfoReader::ModelInfoReader(const std::vector<std::string>& requested, ModelDetail detail)
    : state_(std::make_unique<State>(requested, detail)) {}
ModelInfoReader::~ModelInfoReader() = default;

void ModelInfoReader::feed(std::string_view part) { state_->stream.feed(part); }

Result<std::vector<ModelInfo>> ModelInfoReader::records() && {
  auto records = state_->finish();
  if (!records) return err(std::string(kInvalidModelInfo));
  return std::move(*records).take();
}

Result<std::vector<std::string>> ModelInfoReader::names() && {
  auto records = state_->finish();
  if (!records) return err(std::string(kInvalidModelInfo));
  return std::move(*records).take_names();
}

Result<std::vector<ModelInfo>> read_model_info(const std::vector<std::string>& requested, std::string_view listing) {
  ModelInfoReader reader(requested, ModelDetail::records);
  reader.feed(listing);
  return std::move(reader).records();
}

Result<std::vector<std::string>> read_chat_model_names(const std::vector<std::string>& requested,
                                                       std::string_view listing) {
  ModelInfoReader reader(requested, ModelDetail::names);
  reader.feed(listing);
  return std::move(reader).names();
}

}  // namespace tessary
