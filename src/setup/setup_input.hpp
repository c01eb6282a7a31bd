// What the page sends with an apply.
#pragma once

#include <string>
#include <vector>

#include "core/args.hpp"

namespace tessary {

struct SetupInput {
  std::string tool;
  std::string endpoint;
  std::string apiKey;
  std::string model;
  bool requiresOpenaiAuth = false;
  std::vector<std::string> modelIds;  // absent or null: empty
};

Result<SetupInput> decode_setup_input(const ArgValue& v);

}  // namespace tessary
