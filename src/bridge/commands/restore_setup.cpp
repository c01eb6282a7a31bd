#include "bridge/commands.hpp"
#include "core/locale.hpp"
#include "setup/restore.hpp"
#include "settings/settings_lock.hpp"

namespace tessary {

// Inline: waits here for an apply that holds the settings lock.
void run_restore_setup(PageCall& call) {
  auto args = call.arguments();
  auto tool = args.get("tool", decode_string);
  if (!tool) return call.responder->reject(tool.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  auto result = [&]() -> Result<ApplyResult> {
    auto guard = lock_settings();
    if (!guard) return std::move(guard).take_error();
    return restore_tool_setup(*tool, locale_is_english(*locale));
  }();
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_apply_result(*result));
}

}  // namespace tessary
