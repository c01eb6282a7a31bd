// The coding tools the page knows, in display order, and their install pages.
export const ToolInfo = {
  claude: { label: "Claude Code", installUrl: "https://docs.anthropic.com/en/docs/claude-code/setup" },
  codex: { label: "Codex", installUrl: "https://developers.openai.com/codex/cli" },
  opencode: { label: "OpenCode", installUrl: "https://opencode.ai/docs/" },
};

export const TOOL_ORDER = ["claude", "codex", "opencode"];
export const MCP_CLIENT_ORDER = ["claude", "codex"];

export function isToolId(value) {
  return TOOL_ORDER.includes(value);
}

// The detection row of a tool, or undefined (also while detection runs).
export function toolRow(tools, id) {
  return tools ? tools.find((row) => row && row.id === id) : undefined;
}

export const isInstalled = (tools, id) => toolRow(tools, id)?.installed === true;
export const hasCli = (tools, id) => toolRow(tools, id)?.cliInstalled === true;
