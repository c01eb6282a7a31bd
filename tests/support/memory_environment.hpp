// An in-memory user environment that behaves like the registry key: names
// compared without letter case, exact value bytes and types, a buffer that
// must be large enough, and failures to open or to delete on request.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "platform/user_environment.hpp"

namespace tessary::testing {

class MemoryEnvironment : public UserEnvironment {
 public:
  struct Value {
    uint32_t type;
    std::vector<uint8_t> bytes;
  };
  std::map<std::string, Value> values;    // by lower-case name
  std::optional<std::string> open_error;  // the key does not open
  std::set<std::string> undeletable;      // lower-case names whose deletion fails
  int broadcasts = 0;
  int opens = 0;

  bool present = true;  // false: a platform without such a store (Linux)
  bool exists() const override { return present; }

  // A text stored the usual way: UTF-16LE with one terminating NUL.
  void set(const std::string& name, const std::u16string& text, uint32_t type = kRegSz) {
    std::u16string with_nul = text + u'\0';
    Value v{type, {}};
    for (char16_t c : with_nul) {
      v.bytes.push_back(static_cast<uint8_t>(c & 0xFF));
      v.bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    values[ascii_lower(name)] = v;
  }
  void set_bytes(const std::string& name, uint32_t type, std::vector<uint8_t> bytes) {
    values[ascii_lower(name)] = {type, std::move(bytes)};
  }
  bool has(const std::string& name) const { return values.count(ascii_lower(name)) > 0; }

  Result<std::unique_ptr<UserEnvironmentKey>> open() override {
    ++opens;
    if (open_error) return err(*open_error);
    return std::unique_ptr<UserEnvironmentKey>(std::make_unique<Key>(*this));
  }
  void broadcast_change() override { ++broadcasts; }

 private:
  static std::string narrow(std::u16string_view name) {
    std::string out;
    for (char16_t c : name) out.push_back(static_cast<char>(c));
    return ascii_lower(out);
  }

  class Key : public UserEnvironmentKey {
   public:
    explicit Key(MemoryEnvironment& env) : env_(env) {}
    uint32_t query(std::u16string_view name, uint32_t& type, uint8_t* data, uint32_t& size) override {
      auto it = env_.values.find(narrow(name));
      if (it == env_.values.end()) return kErrorFileNotFound;
      uint32_t needed = static_cast<uint32_t>(it->second.bytes.size());
      type = it->second.type;
      if (needed > size) {
        size = needed;
        return kErrorMoreData;
      }
      if (needed) std::memcpy(data, it->second.bytes.data(), needed);
      size = needed;
      return kErrorSuccess;
    }
    uint32_t remove(std::u16string_view name) override {
      std::string n = narrow(name);
      if (env_.undeletable.count(n)) return kErrorAccessDenied;
      return env_.values.erase(n) ? kErrorSuccess : kErrorFileNotFound;
    }

   private:
    MemoryEnvironment& env_;
  };
};

}  // namespace tessary::testing
