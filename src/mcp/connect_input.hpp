// What the page sends to register the MCP server.
#pragma once

#include <string>

#include "core/args.hpp"

namespace tessary {

struct McpConnectInput {
  std::string client;
  std::string endpoint;
  bool replaceExisting = false;
};

Result<McpConnectInput> decode_mcp_connect_input(const ArgValue& v);

}  // namespace tessary
