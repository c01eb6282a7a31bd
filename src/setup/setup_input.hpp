// What the page sends with an apply.
#pragma once

#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/tool_facts.hpp"

namespace tessary {

struct SetupInput {
  std::string tool;
  std::string endpoint;
  std::string apiKey;
  std::string model;
  ToolOptionValues options;           // every registered tool's, each required
  std::vector<std::string> modelIds;  // absent or null: empty
};

// The keys tool, endpoint, apiKey, model, then each tool's options in tool
// order, then modelIds (or an array of them in that order).
Result<SetupInput> decode_setup_input(const ArgValue& v);

}  // namespace tessary
