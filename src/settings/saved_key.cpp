/*
 * Reads, writes and deletes one credential entry, keyed by service kCredentialService and user
 * kApiKeyUser, through the CredentialStore an ApiKeyEntry points to. The free functions use the
 * store that api_key_entry takes by default.
 */
#include "settings/saved_key.hpp"

namespace tessary {

Result<std::optional<std::string>> ApiKeyEntry::load() const { return store_->read(kCredentialService, kApiKeyUser); }

Result<void> ApiKeyEntry::save(std::string_view key) const {
  return store_->save(kCredentialService, kApiKeyUser, key);
}

Result<void> ApiKeyEntry::forget() const {
  // The value of a successful removal is discarded, so forget reports only success or the store's
  // error.
  auto removed = store_->remove(kCredentialService, kApiKeyUser);
  if (!removed) return std::move(removed).take_error();
  return Ok{};
}

Result<ApiKeyEntry> api_key_entry(CredentialStore& store) { return ApiKeyEntry(store); }

Result<std::optional<std::string>> load_saved_key() {
  auto entry = api_key_entry();
  if (!entry) return std::move(entry).take_error();
  return entry->load();
}

Result<void> forget_saved_key() {
  auto entry = api_key_entry();
  if (!entry) return std::move(entry).take_error();
  return entry->forget();
}

}  // namespace tessary
