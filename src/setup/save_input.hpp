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
// and a note.
void persist_setup_input(const SetupInput& input, std::vector<std::string>& notes, bool english,
                         CredentialStore& store = system_credential_store());

}  // namespace tessary
