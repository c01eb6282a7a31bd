// The coding tools the page knows, in id order (the order of detect_tools'
// answer): the one place where the page tells one tool from another. The
// rest of the page iterates over this table. Each tool's entry is the
// page_entry.js of its folder (src/setup/<tool>/), which the build collects
// (scripts/tool-entries.mjs); it imports nothing. Its texts, in both
// languages, are `texts.ko` and `texts.en`, which i18n.js puts in each
// dictionary as `t.tools[id]` (its `own` texts below); every key of an entry
// that names a text is a key of those.
//
// id          the tool's name in the native commands and the saved settings
// label       its name as shown
// installUrl  its install page
// prefersModel(id)  whether a model id (lower case) is the one to pick when
//             nothing saved or typed is in the list; the first such id wins
// options     the fields the tool adds below the model, each a checkbox on a
//             form key: its start value, its texts, its summary row. The
//             options are saved settings: every SetupInput carries every
//             tool's options, and the saved settings fill them
// applyInput(modelIds)  what its SetupInput carries after the common keys
//             and the options
// resultRows(answer, { t, own, fileRow })  its rows of the apply answer,
//             after the config file
// mcp         null when it takes no MCP server, else the keys of its scope
//             (cards, summary and result) and of the line before the
//             registration
// texts       { ko, en }: its description on its card, and the texts above
import entries from "virtual:tessary-tools";

import { nonEmpty } from "./text.js";

// The row of a file the apply wrote, with its backup when it made one.
export function fileRow(label, { path, backup }, t) {
  const row = { kind: "ok", label, value: path };
  if (nonEmpty(backup)) row.sub = t.resultBackup(backup);
  return row;
}

export const TOOLS = [...entries].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));

export const ToolInfo = Object.fromEntries(TOOLS.map((tool) => [tool.id, tool]));
export const TOOL_ORDER = TOOLS.map((tool) => tool.id);
export const MCP_CLIENT_ORDER = TOOLS.filter((tool) => tool.mcp !== null).map((tool) => tool.id);
// Every tool's options, in table order.
export const TOOL_OPTIONS = TOOLS.flatMap((tool) => tool.options);

// Each tool's own texts in one language: the `tools` part of its dictionary.
export const toolTexts = (locale) => Object.fromEntries(TOOLS.map((tool) => [tool.id, tool.texts[locale]]));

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
