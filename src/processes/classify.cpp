/*
 * Decides whether an executable path and command line belong to a tool. The path is normalised
 * once, the file name is taken after the last slash, and the tool's registered names are checked
 * in a fixed order: desktop apps first, then command-line binaries, versioned binaries and script
 * runtimes. The first hit wins.
 */
#include "processes/classify.hpp"

#include "core/text.hpp"
#include "core/tool_facts.hpp"

namespace tessary {

namespace {

// The desktop application that counts for every tool.
constexpr std::string_view kChatGpt = "chatgpt";
constexpr std::string_view kChatGptBundle = "chatgpt.app";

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

bool is_known_tool(std::string_view tool) { return find_tool(tool) != nullptr; }

std::string_view display_name(std::string_view program) {
  if (const ToolFacts* tool = find_tool(program)) return tool->display_name;
  return "ChatGPT";
}

// Walks the parts between dots: 12.3 checks 12, then 3, and ends on npos with false; 1..2 or empty
// text meets an empty part and gives true.
bool has_non_digit_part(std::string_view text) {
  for (;;) {
    size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    if (part.empty()) return true;
    for (char c : part)
      if (!ascii_digit(c)) return true;
    if (dot == std::string_view::npos) return false;
    text.remove_prefix(dot + 1);
  }
}

std::optional<ProcessMatch> classify_process(std::string_view path, const std::vector<std::string>& args,
                                             std::string_view tool) {
  std::string normalised = normalise(path);
  std::string_view name = file_name(normalised);
  const ToolFacts* facts = find_tool(tool);
  const ToolProcessNames* names = facts ? &facts->processes : nullptr;
  auto in_bundle = [&](std::string_view bundle, std::string_view program) {
    // Matches a macOS bundle layout such as .../chatgpt.app/contents/macos/chatgpt; an empty
    // bundle never matches.
    return !bundle.empty() && normalised.ends_with(fill("/{}/contents/macos/{}", {bundle, program}));
  };
  auto path_holds = [&](std::string_view part) { return !part.empty() && normalised.find(part) != std::string::npos; };

  if (names && in_bundle(names->app_bundle, tool)) return ProcessMatch{std::string(tool), true};
  if (in_bundle(kChatGptBundle, kChatGpt)) return ProcessMatch{std::string(kChatGpt), true};
  if (name == "chatgpt.exe") return ProcessMatch{std::string(kChatGpt), true};
  // The tool's .exe counts as the desktop app only inside one of its app folders; elsewhere it
  // falls through to the command-line match below.
  if (names && name == fill("{}.exe", {tool}))
    for (std::string_view folder : names->app_folders)
      if (path_holds(folder)) return ProcessMatch{std::string(tool), true};
  if (name == tool || name == fill("{}.exe", {tool})) return ProcessMatch{std::string(tool), false};
  if (names && path_holds(names->versions_folder) && is_versioned_binary_name(name))
    return ProcessMatch{std::string(tool), false};
  // args[1] is the first argument after the runtime; it is normalised like the path before the
  // script suffix is compared.
  if (names && !names->node_script.empty() &&
      (name == "node" || name == "node.exe" || name == "bun" || name == "bun.exe") && args.size() >= 2 &&
      normalise(args[1]).ends_with(names->node_script))
    return ProcessMatch{std::string(tool), false};
  return std::nullopt;
}

}  // namespace tessary
