// Applying the gateway to one coding tool: the input checks, the gateway
// check, then each tool's step under the settings lock, with the legacy
// cleanup, the save and the notes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "gateway/model_info_fwd.hpp"
#include "platform/credential_store.hpp"
#include "platform/file_system.hpp"
#include "platform/user_environment.hpp"
#include "settings/settings_lock.hpp"
#include "setup/apply_result.hpp"
#include "setup/legacy_env.hpp"
#include "setup/setup_input.hpp"
#include "setup/tool_setup.hpp"

namespace tessary {

// "Unsupported tool: {}" or its Korean form, naming the text as received.
std::string unsupported_tool_text(std::string_view tool, bool english);

ExpectedValues expected_legacy_values(std::string_view tool, std::string_view endpoint, std::string_view key,
                                      std::string_view model);

// Previous values first, then current ones, each name's list without repeats.
AcceptedValues merge_expected_values(const ExpectedValues& previous, const ExpectedValues& current);

// The settings lock with the lock of the tool's folder (made first when
// `create`), for the tool's apply or restore.
Result<SettingsGuard> lock_tool_files(const ToolSetup& tool, bool create, bool english, FileSystem& fs);

// The whole apply: the checks and the gateway check without the settings
// lock, then apply_verified_setup. `input.modelIds` is replaced by the models
// of this check.
Result<ApplyResult> apply_setup(SetupInput input, std::string_view locale);

// The input's checks, then under the settings lock: the tool's writer, the
// legacy cleanup, the save and the notes. `input.modelIds` holds the
// verified ids and `infos` their model information.
Result<ApplyResult> apply_verified_setup(const SetupInput& input, std::string_view locale,
                                         const std::vector<ModelInfo>& infos,
                                         UserEnvironment& env = system_user_environment(),
                                         CredentialStore& store = system_credential_store(),
                                         FileSystem& fs = system_file_system());

}  // namespace tessary
