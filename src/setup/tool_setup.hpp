// What the shared apply, restore and MCP registration know of one coding
// tool: its steps, the variables earlier versions set for it, its notes and
// its MCP client. Each tool gives its own in its folder
// (setup/<tool>/<tool>_tool.cpp); setup/tools.cpp lists them. The plain facts
// the folders below need (names, processes) are in core/tool_id.hpp.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locale.hpp"
#include "core/result.hpp"
#include "core/tool_id.hpp"
#include "files/file_writer.hpp"
#include "gateway/model_info_fwd.hpp"
#include "gateway/verify.hpp"
#include "platform/file_system.hpp"
#include "setup/apply_result.hpp"
#include "setup/legacy_env.hpp"
#include "setup/setup_input.hpp"

namespace tessary {

// Legacy variable name -> the one value an earlier version set, byte order.
using ExpectedValues = std::map<std::string, std::string>;

// What a tool's apply is given.
struct ToolApplyContext {
  const SetupInput& input;
  const GatewayUrls& urls;
  // What the writers write as the model: the verified id, without the blanks
  // the page may have sent around it.
  const std::string& model;
  const std::vector<ModelInfo>& infos;
  bool english;
  FileSystem& fs;
  std::vector<std::string>& notes;  // the tool's own notes, in order
};

// How a tool's apply marks the failure of a check that refuses before
// anything is written: its text is for the user as it stands. Any other
// failure is the writer's own text, reported under the tool's label.
enum class ApplyRefusal { refused };
inline Error refusal(Error error) { return kind_err(ApplyRefusal::refused, std::move(error.text)); }

// The variables earlier versions set for the tool; where they can exist,
// the input is saved only when their cleanup completed.
struct LegacyVariables {
  EnvNames names;  // empty: none, and nothing of the saved input is read
  // The values an input gave them, from its endpoint as normalised.
  ExpectedValues (*values)(std::string_view endpoint, std::string_view key, std::string_view model) = nullptr;
  // The one that took the key whichever tool was applied; empty: none.
  std::string_view key_name;
};

// The "tessary" entry in an MCP client's own file.
struct ExistingMcpEntry {
  enum class Kind { absent, url, unsupported };
  Kind kind = Kind::absent;
  std::string url;  // Kind::url: the text exactly as stored
};

// What the MCP registration needs of a client, which it runs through the
// client's own command line.
struct McpClientSetup {
  std::string_view scope;  // of the registration, as the answers name it
  // The file the client reads its servers from; nothing without a profile folder.
  std::optional<std::filesystem::path> (*config_file)();
  // The server's entry in that file's text; nothing when the text does not
  // parse.
  std::optional<ExistingMcpEntry> (*read_entry)(std::string text, std::string_view server);
  // The arguments after the program of the command that adds the server.
  std::vector<std::string> (*add_args)(std::string_view server, const std::string& url);
  // Those of the command that removes it before another address is added;
  // none where the add replaces an entry of the same name.
  std::vector<std::string> (*remove_args)(std::string_view server) = nullptr;
};

struct ToolSetup {
  ToolId tool;
  // Its checks, then its writer: fills the answer's `config` (and the part of
  // the answer that is the tool's own) and appends the tool's notes. A
  // check's failure is a `refusal`.
  Result<ApplyResult> (*apply)(ToolApplyContext&);
  std::string_view apply_label;  // of the standard-error line when the write fails
  BilingualText restart_note;    // the apply's last note
  Result<std::optional<WrittenFile>> (*restore)(FileSystem&);
  std::string_view restore_label;
  BilingualText reset_note;
  // The folder that holds the tool's files, which apply and restore lock;
  // nothing without a profile folder.
  std::optional<std::filesystem::path> (*files_folder)(FileSystem&);
  LegacyVariables legacy;
  const McpClientSetup* mcp = nullptr;  // none: the tool takes no MCP server
};

}  // namespace tessary
