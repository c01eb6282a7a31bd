// The coding tools the page knows, in display order: the one place where the
// page tells one tool from another. The rest of the page iterates over this
// table. Texts are keys into the dictionaries of i18n.js (`t`, `t.mcp`); a
// tool's card text is `t.toolDescriptions[id]`.
//
// id          the tool's name in the native commands and the saved settings
// label       its name as shown
// installUrl  its install page
// prefersModel(id)  whether a model id (lower case) is the one to pick when
//             nothing saved or typed is in the list; the first such id wins
// options     the fields the tool adds below the model, each a checkbox on a
//             form key: its start value, the class prefix of its box in
//             styles.css, its texts, its summary row. The options are saved
//             settings: every SetupInput carries every tool's options, and
//             the saved settings fill them
// applyInput(modelIds)  what its SetupInput carries after the common keys
//             and the options
// resultRows(answer, t)  its rows of the apply answer, after the config file
// mcp         null when it takes no MCP server, else the keys in `t.mcp` of
//             its scope (cards, summary and result) and of the line before
//             the registration

import { nonEmpty } from "./text.js";

// The row of a file the apply wrote, with its backup when it made one.
export function fileRow(label, { path, backup }, t) {
  const row = { kind: "ok", label, value: path };
  if (nonEmpty(backup)) row.sub = t.resultBackup(backup);
  return row;
}

export const TOOLS = [
  {
    id: "claude",
    label: "Claude Code",
    installUrl: "https://docs.anthropic.com/en/docs/claude-code/setup",
    prefersModel: (id) => id.includes("sonnet"),
    options: [],
    applyInput: () => ({}),
    resultRows: ({ claudeModelCount }, t) =>
      claudeModelCount != null ? [{ kind: "ok", label: t.resultClaudeModels(claudeModelCount), value: "/model" }] : [],
    mcp: { scope: "claudeScope", info: "claudeInfo" },
  },
  {
    id: "codex",
    label: "Codex",
    installUrl: "https://developers.openai.com/codex/cli",
    prefersModel: (id) => id.split("/").some((seg) => seg === "gpt" || /^gpt[-_.]/.test(seg)),
    options: [
      {
        key: "requiresOpenaiAuth",
        initial: true,
        className: "codex-auth",
        label: "codexAuthLabel",
        help: "codexAuthHelp",
        summary: { label: "summaryCodexAuth", on: "codexAuthEnabled", off: "codexAuthDisabled" },
      },
    ],
    applyInput: (modelIds) => ({ modelIds }),
    resultRows: ({ catalog }, t) => {
      if (!catalog) return [];
      const rows = [fileRow(t.resultCatalog(catalog.modelCount), catalog, t)];
      if (catalog.defaultContextCount > 0) {
        rows.push({ kind: "info", label: t.resultInfo, value: t.catalogDefaultContext(catalog.defaultContextCount) });
      }
      return rows;
    },
    mcp: { scope: "codexScope", info: "oauthInfo" },
  },
  {
    id: "opencode",
    label: "OpenCode",
    installUrl: "https://opencode.ai/docs/",
    prefersModel: () => false,
    options: [],
    applyInput: () => ({}),
    resultRows: () => [],
    mcp: null,
  },
];

export const ToolInfo = Object.fromEntries(TOOLS.map((tool) => [tool.id, tool]));
export const TOOL_ORDER = TOOLS.map((tool) => tool.id);
export const MCP_CLIENT_ORDER = TOOLS.filter((tool) => tool.mcp !== null).map((tool) => tool.id);
// Every tool's options, in table order.
export const TOOL_OPTIONS = TOOLS.flatMap((tool) => tool.options);

export function isToolId(value) {
  return TOOL_ORDER.includes(value);
}

// The entry of a tool id, or undefined for any other value.
export const toolEntry = (id) => (isToolId(id) ? ToolInfo[id] : undefined);

export function isMcpClient(value) {
  return MCP_CLIENT_ORDER.includes(value);
}

// The detection row of a tool, or undefined (also while detection runs).
export function toolRow(tools, id) {
  return tools ? tools.find((row) => row && row.id === id) : undefined;
}

export const isInstalled = (tools, id) => toolRow(tools, id)?.installed === true;
export const hasCli = (tools, id) => toolRow(tools, id)?.cliInstalled === true;
