/*
 * Resolves with the app settings as JSON, or rejects with the error from loading them.
 */
#include "bridge/commands.hpp"
#include "settings/app_settings.hpp"

namespace tessary {

void run_load_settings(PageCall& call) {
  auto settings = load_app_settings();
  if (!settings) return call.responder->reject(std::move(settings).error());
  call.responder->resolve(app_settings_json(*settings));
}

}  // namespace tessary
