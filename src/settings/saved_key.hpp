// The saved API key: one entry of the user's credential store, apart from
// the settings file, for the app id as service and user "api-key".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/product.hpp"
#include "core/result.hpp"
#include "platform/credential_store.hpp"

namespace tessary {

inline constexpr std::string_view kCredentialService = kAppId;
inline constexpr std::string_view kApiKeyUser = "api-key";

class ApiKeyEntry {
 public:
  explicit ApiKeyEntry(CredentialStore& store) : store_(&store) {}
  // The key, or nothing when none is saved.
  Result<std::optional<std::string>> load() const;
  // Saves the key, replacing an older one.
  Result<void> save(std::string_view key) const;
  // Deletes the key; no saved key is success too.
  Result<void> forget() const;

 private:
  CredentialStore* store_;
};

Result<ApiKeyEntry> api_key_entry(CredentialStore& store = system_credential_store());

// The key saved in the user's credential store, or nothing.
Result<std::optional<std::string>> load_saved_key();
// Deletes it; no saved key is success too.
Result<void> forget_saved_key();

}  // namespace tessary
