/*
 * Tests the saved API key against a real keyring, and checks that the commands reject when no
 * keyring is reachable. The SavedKey fixture requires the process keyring to be running. Keys are
 * written through api_key_entry and read back through the load_saved_key and forget_saved_key
 * commands.
 */
#include "settings/saved_key.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/call.hpp"
#include "support/invoke.hpp"
#include "support/keyring.hpp"

namespace tessary {
namespace {

using testing::call_command;

class SavedKey : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing::process_keyring().ready()) << "gnome-keyring-daemon did not start"; }

  // Prefixes "rejected " to a rejection, so a rejected payload can never equal a resolved one.
  static std::string answer(const char* command) {
    auto a = call_command(command);
    return (a.resolved ? "" : "rejected ") + a.payload;
  }
};

TEST_F(SavedKey, StoreReplaceLoadAndForgetAgainstTheKeyring) {
  // Forgetting a key that was never stored still resolves to null, and so does a second forget
  // below.
  EXPECT_EQ(answer("forget_saved_key"), "null");
  EXPECT_EQ(answer("load_saved_key"), "null");

  auto entry = api_key_entry();
  ASSERT_TRUE(entry.ok());
  ASSERT_TRUE(entry->save("sk-first").ok());
  EXPECT_EQ(answer("load_saved_key"), "\"sk-first\"");
  ASSERT_TRUE(entry->save("sk-second \"키\"").ok());  // replaces, and keeps any text exactly
  // The loaded key comes back as a JSON string, so its quotes are escaped.
  EXPECT_EQ(answer("load_saved_key"), "\"sk-second \\\"키\\\"\"");

  EXPECT_EQ(answer("forget_saved_key"), "null");
  EXPECT_EQ(answer("load_saved_key"), "null");
  EXPECT_EQ(answer("forget_saved_key"), "null");
  EXPECT_EQ(answer("load_saved_key"), "null");
}

TEST_F(SavedKey, KeyThatTheStoreWouldCutShortIsRefused) {
  auto entry = api_key_entry();
  ASSERT_TRUE(entry.ok());
  // Clears any earlier key first, so the null below shows the refused save stored nothing.
  ASSERT_TRUE(entry->forget().ok());
  // The explicit length keeps the NUL byte and the "b" after it, a six-byte key.
  auto saved = entry->save(std::string("sk-a\0b", 6));
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(answer("load_saved_key"), "null");
}

// Without a reachable store the commands reject with the store's own text;
// nothing falls back to a file.
TEST(SavedKeyWithoutStore, CommandsRejectWithTheStoresText) {
  testing::TempDir home;
  // The bus address names a socket that does not exist inside the temporary home, so the keyring
  // cannot be reached.
  std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").native()},
                                            {"HOME", home.path().native()},
                                            {"XDG_CONFIG_HOME", (home / "config").native()},
                                            {"XDG_DATA_HOME", (home / "data").native()}};
  for (const char* command : {"load_saved_key", "forget_saved_key"}) {
    auto r = testing::run_invoke({command, "{}"}, env);
    EXPECT_EQ(r.exit_code, 1) << command;
    // An rfind at position 0 tests that the output starts with the quoted text.
    EXPECT_EQ(r.out.rfind("\"Could not connect: ", 0), 0u) << command << ": " << r.out;
  }
  // No file or folder was created under any of the homes the child was given.
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace tessary
