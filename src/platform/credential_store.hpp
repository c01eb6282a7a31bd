// The user's credential store: one secret text per (service, user) entry.
// No plaintext fallback: when the store fails, the caller fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret, or nothing when there is no entry; other failures carry the
  // store's own text.
  virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view user) = 0;
  // Creates the entry or replaces its secret.
  virtual Result<void> save(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // True when an entry was deleted, false when there was none.
  virtual Result<bool> remove(std::string_view service, std::string_view user) = 0;
};

// The machine's store (the Secret Service on Linux).
CredentialStore& system_credential_store();

}  // namespace tessary
