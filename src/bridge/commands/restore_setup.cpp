/*
 * Restores the named tool's setup by decoding "tool" and then "locale", rejecting on the first
 * failure, and answers in the same serialised shape as apply_setup or with the restore error.
 */
#include "bridge/commands.hpp"
#include "setup/restore.hpp"

namespace tessary {

void run_restore_setup(PageCall& call) {
  auto args = call.arguments();
  auto tool = args.get("tool", decode_string);
  if (!tool) return call.responder->reject(tool.error());
  auto locale = args.get("locale", decode_string);
  if (!locale) return call.responder->reject(locale.error());
  auto result = restore_setup(*tool, *locale);
  if (!result) return call.responder->reject(std::move(result).error());
  call.responder->resolve(serialize_apply_result(*result));
}

}  // namespace tessary
