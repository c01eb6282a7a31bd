// Removing the environment variables that earlier versions set for the
// tools. An apply removes only the variables whose value it can show to be
// its own (AcceptedValues); a restore removes every listed one present.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_out.hpp"
#include "core/result.hpp"
#include "platform/user_environment.hpp"

namespace tessary {

using EnvNames = std::span<const std::string_view>;

// For each variable name, the values the system accepts as its own.
using AcceptedValues = std::map<std::string, std::vector<std::string>>;

inline constexpr std::string_view kUserEnvironmentTarget = "HKCU\\Environment";

struct EnvCleanupReport {
  std::vector<std::string> applied;  // deleted, in list order
  std::vector<std::string> skipped;  // present but not shown to be ours
  std::vector<std::string> failed;   // deletion failed
  std::string target = std::string(kUserEnvironmentTarget);
};

// {"applied":[...],"skipped":[...],"failed":[...],"target":"HKCU\\Environment"}
void write_json(JsonOut& out, const EnvCleanupReport& report);

// A text value (REG_SZ, REG_EXPAND_SZ unexpanded, REG_MULTI_SZ with lines),
// or nothing when absent for any reason.
std::optional<std::string> read_registry_string(UserEnvironmentKey& key, std::string_view name);

// An apply's cleanup.
std::optional<EnvCleanupReport> cleanup_legacy_env(EnvNames names, const AcceptedValues& accepted,
                                                   std::vector<std::string>& notes, bool english,
                                                   UserEnvironment& env = system_user_environment());

// A restore's cleanup: every listed variable present.
std::optional<EnvCleanupReport> remove_legacy_env(EnvNames names, std::vector<std::string>& notes, bool english,
                                                  UserEnvironment& env = system_user_environment());

}  // namespace tessary
