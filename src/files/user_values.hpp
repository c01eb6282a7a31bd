// What a tool's record keeps of the user's own values of the keys an apply
// replaces: recorded at the first apply that replaced them, and put back by
// the restore while the file still holds the product's value there. A value
// the user set after the apply is theirs: the restore leaves it, and the
// next apply records it in place of the older one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessary {

// Key -> the user's value; a key the user did not have is absent.
using UserValues = std::map<std::string, nlohmann::json>;

// A key as an apply finds it.
struct FoundValue {
  std::string key;
  std::optional<nlohmann::json> value;  // nothing: absent
  bool ours = false;                    // it holds the product's value (or none, where the apply removes it)
};

// The user's values once this apply is written: a key holding the
// product's value keeps what the record had; any other is the user's now.
UserValues user_values_at_apply(const std::vector<FoundValue>& found, const std::optional<UserValues>& recorded);

// The user's value of `key`, to put back over the product's: nothing when
// the user had none (the key is then removed).
std::optional<nlohmann::json> user_value(const std::optional<UserValues>& recorded, const std::string& key);

// The record's form: an object of the values, or null when none are kept.
nlohmann::ordered_json user_values_json(const std::optional<UserValues>& values);
// False when `value` is neither.
bool read_user_values(const nlohmann::json& value, std::optional<UserValues>& out);

}  // namespace tessary
