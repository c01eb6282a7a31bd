/*
 * Decodes the page's McpConnectInput from an argument value through a table of its three named
 * fields, with decode_record doing the reading.
 */
#include "mcp/connect_input.hpp"

namespace tessary {

Result<McpConnectInput> decode_mcp_connect_input(const ArgValue& v) {
  using M = McpConnectInput;
  // Static, so the field table is built once on first use.
  static const std::vector<RecordField<M>> fields = {
      field("client", &M::client, decode_string),
      field("endpoint", &M::endpoint, decode_string),
      field("replaceExisting", &M::replaceExisting, decode_bool),
  };
  return decode_record<M>(v, "McpConnectInput", fields);
}

}  // namespace tessary
