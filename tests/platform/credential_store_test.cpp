// The `CredentialStore` contract, on the machine's store (the Secret Service
// of a private gnome-keyring) and on the tests' in-memory store.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/contract.hpp"
#include "support/keyring.hpp"
#include "support/memory_credentials.hpp"

namespace tessary {
namespace {

struct Store {
  const char* name;
  std::function<std::unique_ptr<CredentialStore>()> make;
};
// Its name where a test names its parameter.
void PrintTo(const Store& backend, std::ostream* out) { *out << backend.name; }

class CredentialStoreContract : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().name) == "secret_service" && !testing::process_keyring().ready())
      GTEST_SKIP() << "no gnome-keyring-daemon or dbus-daemon here";
    store_ = GetParam().make();
  }
  // A service of this test's own, so that the shared keyring's other entries stay apart.
  std::string service() const {
    return std::string("contract.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  std::unique_ptr<CredentialStore> store_;
};

TEST_P(CredentialStoreContract, KeepsOneSecretPerServiceAndUser) {
  auto s = service();
  auto none = store_->read(s, "user");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  ASSERT_TRUE(store_->unlock());
  ASSERT_TRUE(store_->save(s, "user", "sk-first"));
  ASSERT_TRUE(store_->save(s, "other", "sk-other 한글"));
  ASSERT_TRUE(store_->save(s, "user", "sk-second"));  // replaces
  EXPECT_EQ(store_->read(s, "user").value(), "sk-second");
  EXPECT_EQ(store_->read(s, "other").value(), "sk-other 한글");
  EXPECT_FALSE(store_->read(s + ".elsewhere", "user").value());

  EXPECT_EQ(store_->remove(s, "user").value(), true);
  EXPECT_EQ(store_->remove(s, "user").value(), false);
  EXPECT_FALSE(store_->read(s, "user").value());
  EXPECT_EQ(store_->read(s, "other").value(), "sk-other 한글");
  EXPECT_EQ(store_->remove(s, "other").value(), true);
}

INSTANTIATE_TEST_SUITE_P(Backends, CredentialStoreContract,
                         ::testing::Values(Store{"secret_service",
                                                 [] {
                                                   testing::process_keyring();
                                                   return make_system_credential_store({});
                                                 }},
                                           Store{"memory",
                                                 [] { return std::make_unique<testing::MemoryCredentials>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
