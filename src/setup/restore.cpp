/*
 * Undoes a tool's setup while holding a lock. restore_setup takes the lock, then
 * restore_tool_setup runs the tool's restore step, adds its reset note, and deletes the tool's
 * legacy variables whatever their values. A lock that was taken but has a problem does not stop
 * the restore; it only adds a note.
 */
#include "setup/restore.hpp"

#include "core/locale.hpp"
#include "core/text.hpp"
#include "core/tool_id.hpp"
#include "settings/settings_lock.hpp"
#include "setup/apply.hpp"
#include "setup/step_failure.hpp"
#include "setup/tools.hpp"

namespace tessary {

Result<ApplyResult> restore_tool_setup(std::string_view tool, bool english, UserEnvironment& env, FileSystem& fs) {
  auto id = parse_tool_id(tool);
  // An unknown tool name fails before any file is touched.
  if (!id) return err(unsupported_tool_text(tool, english));
  const ToolSetup& step = tool_setup(*id);
  auto removed = step.restore(fs);
  if (!removed) return err(report_step_failure(english, step.restore_label, removed.error()));
  ApplyResult result;
  result.config = std::move(removed).value();
  // The reset note is added before the legacy cleanup runs, so it comes first among the notes.
  result.notes.emplace_back(step.reset_note.pick(english));
  const EnvNames names = step.legacy.names;
  // `env` stays unset when the tool lists no variables or the environment does not exist. A failed
  // cleanup only adds a note and never fails the restore.
  if (!names.empty() && env.exists()) result.env = remove_legacy_env(names, result.notes, english, env);
  return result;
}

Result<ApplyResult> restore_setup(std::string_view tool, std::string_view locale, FileSystem& fs) {
  bool english = locale_is_english(locale);
  auto id = parse_tool_id(tool);
  // A known tool locks its own files; an unknown name takes the settings lock, and
  // restore_tool_setup then reports it unsupported.
  auto guard = id ? lock_tool_files(tool_setup(*id), false, english, fs) : lock_settings();
  if (!guard) return std::move(guard).take_error();
  auto result = restore_tool_setup(tool, english, system_user_environment(), fs);
  // The way back works without the lock file; the user learns why the next
  // apply will not save the entered values.
  if (result && guard->problem()) result->notes.push_back(settings_lock_problem_note(*guard->problem(), english));
  return result;
}

}  // namespace tessary
