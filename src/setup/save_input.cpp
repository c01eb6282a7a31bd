/*
 * Saves an applied setup for the next start: the key goes to the credential store first, then the
 * entered values are merged into the settings file through update_app_settings. Any failure,
 * starting with the unlock answer passed in, stops what follows. It is logged to standard error
 * and adds one localized note, and the apply itself still succeeds.
 */
#include "setup/save_input.hpp"

#include <iostream>

#include "core/locale.hpp"
#include "settings/app_settings.hpp"
#include "settings/saved_key.hpp"

namespace tessary {
namespace {

constexpr BilingualText kNotSavedNote = {
    "설정 파일은 적용했지만 입력값 저장에 실패했습니다. 다시 적용해 주세요.",
    "Settings were applied, but the entered values could not be saved. Apply the settings again."};

}  // namespace

void persist_setup_input(const SetupInput& input, std::vector<std::string>& notes, bool english, CredentialStore& store,
                         const Result<void>& store_ready) {
  // Each failure path calls this once and then returns, so a call adds at most one note.
  auto failed = [&](const std::string& text) {
    std::cerr << "persist setup input failed: " << text << "\n";
    notes.emplace_back(kNotSavedNote.pick(english));
  };
  if (!store_ready) return failed(store_ready.error());
  auto entry = api_key_entry(store);
  if (!entry) return failed(entry.error());
  // The key first: when the store fails the settings stay as they were.
  if (auto saved = entry->save(input.apiKey); !saved) return failed(saved.error());

  auto saved = update_app_settings(
      [&](AppSettings& s) {
        s.tool = input.tool;
        s.endpoint = input.endpoint;
        s.model = input.model;
        s.requiresOpenaiAuth = input.requiresOpenaiAuth;
        // Also records this model under the tool's name, beside the current model field.
        s.models[input.tool] = input.model;
      },
      true);  // unreadable: start from the defaults
  if (!saved) return failed(saved.error());
}

}  // namespace tessary
