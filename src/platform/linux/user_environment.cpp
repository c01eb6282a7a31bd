#include "platform/user_environment.hpp"

namespace tessary {
namespace {

// Callers ask exists() first: the key is never opened here.
class EmptyEnvironment final : public UserEnvironment {
 public:
  bool exists() const override { return false; }
  Result<std::unique_ptr<UserEnvironmentKey>> open() override {
    return err("this platform has no user environment store");
  }
  void broadcast_change() override {}
};

}  // namespace

UserEnvironment& system_user_environment() {
  static EmptyEnvironment env;
  return env;
}

}  // namespace tessary
