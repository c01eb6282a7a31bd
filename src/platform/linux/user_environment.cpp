/*
 * Linux backend of the user environment: a store that reports it does not exist, whose key finds
 * and removes no value and whose change broadcast does nothing.
 */
#include "platform/user_environment.hpp"

namespace tessary {
namespace {

class EmptyKey final : public UserEnvironmentKey {
 public:
  uint32_t query(std::u16string_view, uint32_t&, uint8_t*, uint32_t&) override { return kErrorFileNotFound; }
  uint32_t remove(std::u16string_view) override { return kErrorFileNotFound; }
};

class EmptyEnvironment final : public UserEnvironment {
 public:
  bool exists() const override { return false; }
  Result<std::unique_ptr<UserEnvironmentKey>> open() override {
    return std::unique_ptr<UserEnvironmentKey>(std::make_unique<EmptyKey>());
  }
  void broadcast_change() override {}
};

}  // namespace

UserEnvironment& system_user_environment() {
  // One instance for the whole process.
  static EmptyEnvironment env;
  return env;
}

}  // namespace tessary
