// An apply against a keyring that makes it wait: locked, with an unlock
// prompt that no one answers, or a daemon that has stopped. The apply answers
// within the store's bounds with the tool's files written, and the settings
// lock stays free while it waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <memory>

#include "gateway/model_info.hpp"
#include "settings/settings_lock.hpp"
#include "setup/apply.hpp"
#include "support/apply_env.hpp"
#include "support/keyring.hpp"
#include "support/silent_bus_name.hpp"
#include "support/tool_process_lock.hpp"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr CredentialStoreWaits kWaits{milliseconds(1000), milliseconds(2000)};
const char kNotSaved[] = "Settings were applied, but the entered values could not be saved. Apply the settings again.";

enum class Keyring { locked, stopped };

struct Outcome {
  Result<ApplyResult> result = err("not run");
  milliseconds took{0};
  int lock_refusals = 0;  // tries to take the settings lock while the apply ran
  int lock_tries = 0;
};

// The apply on a thread; meanwhile the settings lock is tried again and again.
Outcome apply_while_trying_the_lock(const SetupInput& input, CredentialStore& store) {
  ModelInfo alpha;
  alpha.id = "alpha";
  auto start = steady_clock::now();
  auto run = std::async(std::launch::async,
                        [&] { return apply_verified_setup(input, "en", {alpha}, system_user_environment(), store); });
  Outcome out;
  while (run.wait_for(milliseconds(100)) != std::future_status::ready) {
    ++out.lock_tries;
    if (!lock_settings(milliseconds(300))) ++out.lock_refusals;
  }
  out.result = run.get();
  out.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  return out;
}

TEST(KeyringWait, AnApplyAnswersWithinTheStoresBoundsAndNeverHoldsTheLockMeanwhile) {
  auto& keyring = testing::process_keyring();
  ASSERT_TRUE(keyring.ready());
  const struct {
    const char* tool;
    fs::path (testing::ApplyUser::*file)() const;
  } tools[] = {{"claude", &testing::ApplyUser::claude_settings},
               {"codex", &testing::ApplyUser::codex_config},
               {"opencode", &testing::ApplyUser::opencode_file}};
  // The prompter that gnome-keyring asks to show the unlock prompt takes the
  // call and never answers, as a person who leaves the prompt open.
  testing::SilentBusName prompter("org.gnome.keyring.SystemPrompter");
  ASSERT_TRUE(prompter.owned());
  for (Keyring state : {Keyring::locked, Keyring::stopped}) {
    const char* name = state == Keyring::locked ? "locked" : "stopped";
    if (state == Keyring::locked) {
      ASSERT_TRUE(keyring.lock_login());
    } else {
      ASSERT_EQ(::kill(keyring.daemon(), SIGSTOP), 0);
    }
    for (const auto& tool : tools) {
      testing::ApplyUser user;
      user.fake_claude("2.1.300 (Claude Code)");
      auto store = make_system_credential_store(kWaits);
      SetupInput input{tool.tool, "http://127.0.0.1:9", "sk-new", "alpha", false, {"alpha"}};
      Outcome out = apply_while_trying_the_lock(input, *store);
      ASSERT_TRUE(out.result) << name << " " << tool.tool << ": " << out.result.error();
      // The unlock's wait for the person, then no more: the save is not tried.
      EXPECT_LT(out.took, kWaits.answer + kWaits.user + milliseconds(2000)) << name << " " << tool.tool;
      EXPECT_EQ(out.lock_refusals, 0) << name << " " << tool.tool << ": of " << out.lock_tries << " tries";
      EXPECT_GT(out.lock_tries, 0) << name << " " << tool.tool;
      EXPECT_TRUE(std::find(out.result->notes.begin(), out.result->notes.end(), kNotSaved) != out.result->notes.end())
          << name << " " << tool.tool;
      EXPECT_NE(testing::file_content((user.*tool.file)()).value_or("").find("127.0.0.1:9"), std::string::npos)
          << name << " " << tool.tool << ": the tool's file is written";
      EXPECT_FALSE(fs::exists(user.settings_file())) << name << " " << tool.tool << ": no key, no settings";
    }
    // The page's read of the saved key at start: bounded too, and an error,
    // never an absent key.
    auto store = make_system_credential_store(kWaits);
    auto start = steady_clock::now();
    auto read = store->read("kr.dalvoren.tessary.tool", "api-key");
    EXPECT_FALSE(read.ok()) << name;
    EXPECT_LT(steady_clock::now() - start, kWaits.answer * 2 + kWaits.user + milliseconds(1000)) << name;
    if (state == Keyring::stopped) ::kill(keyring.daemon(), SIGCONT);
  }
}

}  // namespace
}  // namespace tessary
