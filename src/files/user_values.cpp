/*
 * Keeps the record of the user's own values: user_values_at_apply merges what an apply found with
 * the earlier record, looking up product-held keys through user_value, while user_values_json and
 * read_user_values turn the record into its JSON form and back, null standing for no record.
 */
#include "files/user_values.hpp"

namespace tessary {

UserValues user_values_at_apply(const std::vector<FoundValue>& found, const std::optional<UserValues>& recorded) {
  UserValues out;
  for (const auto& f : found) {
    // A product-held key keeps the recorded value, or drops out when none was recorded; any other
    // key takes what the file held.
    std::optional<nlohmann::json> value = f.ours ? user_value(recorded, f.key) : f.value;
    if (value) out.emplace(f.key, std::move(*value));
  }
  return out;
}

std::optional<nlohmann::json> user_value(const std::optional<UserValues>& recorded, const std::string& key) {
  if (!recorded) return std::nullopt;
  auto it = recorded->find(key);
  if (it == recorded->end()) return std::nullopt;
  return it->second;
}

nlohmann::ordered_json user_values_json(const std::optional<UserValues>& values) {
  if (!values) return nullptr;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : *values) out[key] = nlohmann::ordered_json(value);
  return out;
}

bool read_user_values(const nlohmann::json& value, std::optional<UserValues>& out) {
  out.reset();
  if (value.is_null()) return true;
  if (!value.is_object()) return false;
  UserValues values;
  for (auto it = value.begin(); it != value.end(); ++it) values.emplace(it.key(), it.value());
  out = std::move(values);
  return true;
}

}  // namespace tessary
