#include "processes/classify.hpp"

#include <array>

#include "core/text.hpp"
#include "core/tool_id.hpp"

namespace tessary {

namespace {

// The desktop application that counts for every tool.
constexpr std::string_view kChatGpt = "chatgpt";

struct AppBundle {
  std::string_view id;
  std::string_view bundle;
};

constexpr std::array<AppBundle, 3> kAppBundles = {{
    {tool_id_text(ToolId::Codex), "codex.app"},
    {kChatGpt, "chatgpt.app"},
    {tool_id_text(ToolId::OpenCode), "opencode.app"},
}};

struct ScriptSuffix {
  std::string_view tool;
  std::string_view suffix;
};

constexpr std::array<ScriptSuffix, 3> kNodeScriptSuffixes = {{
    {tool_id_text(ToolId::Codex), "/@openai/codex/bin/codex.js"},
    {tool_id_text(ToolId::OpenCode), "/opencode-ai/bin/opencode"},
    {tool_id_text(ToolId::Claude), "/@anthropic-ai/claude-code/cli.js"},
}};

// Every pattern is ASCII without "k" and none ends in "i", so ASCII folding
// matches exactly what full Unicode lower-casing would.
std::string normalise(std::string_view path) {
  std::string out = ascii_lower(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string_view file_name(std::string_view normalised) {
  auto slash = normalised.rfind('/');
  return slash == std::string_view::npos ? normalised : normalised.substr(slash + 1);
}

bool is_versioned_binary_name(std::string_view name) {
  if (name.size() > 3 && name.ends_with(".exe")) name.remove_suffix(4);
  size_t dots = 0;
  for (char c : name) dots += c == '.';
  return dots == 2 && !has_non_digit_part(name);
}

}  // namespace

bool is_known_tool(std::string_view tool) { return parse_tool_id(tool).has_value(); }

std::string_view display_name(std::string_view program) {
  if (auto tool = parse_tool_id(program)) {
    switch (*tool) {
      case ToolId::Claude:
        return "Claude Code";
      case ToolId::Codex:
        return "Codex";
      case ToolId::OpenCode:
        return "OpenCode";
    }
  }
  return "ChatGPT";
}

bool has_non_digit_part(std::string_view text) {
  for (;;) {
    size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    if (part.empty()) return true;
    for (char c : part)
      if (c < '0' || c > '9') return true;
    if (dot == std::string_view::npos) return false;
    text.remove_prefix(dot + 1);
  }
}

std::optional<ProcessMatch> classify_process(std::string_view path, const std::vector<std::string>& args,
                                             std::string_view tool) {
  std::string normalised = normalise(path);
  std::string_view name = file_name(normalised);

  for (const auto& app : kAppBundles) {
    if (app.id != tool && app.id != kChatGpt) continue;
    if (normalised.ends_with(fill("/{}/contents/macos/{}", {app.bundle, app.id})))
      return ProcessMatch{std::string(app.id), true};
  }
  if (name == "chatgpt.exe") return ProcessMatch{std::string(kChatGpt), true};
  std::optional<ToolId> id = parse_tool_id(tool);
  if (id == ToolId::Codex && name == "codex.exe" &&
      (normalised.find("/windowsapps/") != std::string::npos || normalised.find("/codex/app/") != std::string::npos))
    return ProcessMatch{std::string(tool), true};
  if (name == tool || name == fill("{}.exe", {tool})) return ProcessMatch{std::string(tool), false};
  if (id == ToolId::Claude && normalised.find("/.local/share/claude/versions/") != std::string::npos &&
      is_versioned_binary_name(name))
    return ProcessMatch{std::string(tool), false};
  if ((name == "node" || name == "node.exe" || name == "bun" || name == "bun.exe") && args.size() >= 2) {
    std::string script = normalise(args[1]);
    for (const auto& s : kNodeScriptSuffixes)
      if (s.tool == tool && script.ends_with(s.suffix)) return ProcessMatch{std::string(tool), false};
  }
  return std::nullopt;
}

}  // namespace tessary
