// What an apply keeps for the next start: the key in the credential store,
// the entered values in the settings file.
#pragma once

#include <string>
#include <vector>

#include "platform/credential_store.hpp"
#include "setup/setup_input.hpp"

namespace tessary {

// After a successful apply: saves the key, then the entered values over the
// loaded settings. Never fails: a failure becomes a line on standard error
// and a note. `store_ready` is what the store's `unlock` answered before the
// settings lock was taken: when it failed, nothing is saved (the store is
// not asked again, and the settings keep their pair with the saved key).
void persist_setup_input(const SetupInput& input, std::vector<std::string>& notes, bool english,
                         CredentialStore& store = system_credential_store(), const Result<void>& store_ready = Ok{});

}  // namespace tessary
