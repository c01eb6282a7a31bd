// An in-memory credential store that can be told to fail.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace tessary::testing {

class MemoryCredentials : public CredentialStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<std::string> failure;  // every call fails with this text
  int reads = 0;                       // a real store's read may ask the user to unlock it
  int unlocks = 0;

  Result<std::optional<std::string>> read(std::string_view service, std::string_view user) override {
    ++reads;
    if (failure) return err(*failure);
    auto it = entries.find({std::string(service), std::string(user)});
    if (it == entries.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Result<void> save(std::string_view service, std::string_view user, std::string_view secret) override {
    if (failure) return err(*failure);
    entries[{std::string(service), std::string(user)}] = std::string(secret);
    return Ok{};
  }
  Result<void> unlock() override {
    ++unlocks;
    if (failure) return err(*failure);
    return Ok{};
  }
  Result<bool> remove(std::string_view service, std::string_view user) override {
    if (failure) return err(*failure);
    return entries.erase({std::string(service), std::string(user)}) > 0;
  }
};

}  // namespace tessary::testing
