// The user's credential store: one secret text per (service, user) entry.
// No plaintext fallback: when the store fails, the caller fails.
//
// Every call answers within a bound. The store's own answers come within
// `answer` or the call fails; a call that may ask the user (to unlock a
// locked keyring) waits at most `user` for them. Only `unlock`, `read` and
// `remove` ever ask the user: call them where no lock is held, never under
// the settings lock.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tessary {

struct CredentialStoreWaits {
  // A store that answers at all answers in milliseconds; this is one that
  // hangs (a stopped daemon) or is still being started.
  std::chrono::milliseconds answer = std::chrono::seconds(10);
  // A person typing the keyring's password in its prompt.
  std::chrono::milliseconds user = std::chrono::seconds(60);
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret, or nothing when there is no entry; other failures carry the
  // store's own text. May ask the user to unlock the store.
  virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view user) = 0;
  // Creates the entry or replaces its secret. Never asks the user: a locked
  // store fails.
  virtual Result<void> save(std::string_view service, std::string_view user, std::string_view secret) = 0;
  // True when an entry was deleted, false when there was none. May ask the
  // user to unlock the store.
  virtual Result<bool> remove(std::string_view service, std::string_view user) = 0;
  // Asks the user to unlock the store where it is locked, so that a later
  // `save` need not; success where the store has no such state.
  virtual Result<void> unlock() { return Ok{}; }
};

// The machine's store (the Secret Service on Linux).
CredentialStore& system_credential_store();

// The machine's store with other bounds (tests).
std::unique_ptr<CredentialStore> make_system_credential_store(CredentialStoreWaits waits);

}  // namespace tessary
