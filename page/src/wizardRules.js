// The wizard's rules, apart from its components (its flows and moves are
// wizardFlows.js): the start fill, step checks, model choice, the model-list
// guard, and the texts built from answers.
import {
  MCP_CLIENT_ORDER,
  TOOLS,
  TOOL_OPTIONS,
  ToolInfo,
  fileRow,
  hasCli,
  isMcpClient,
  isToolId,
  toolEntry,
} from "./tools.js";
import { errorText, nonEmpty, trimmed } from "./text.js";

// While a flow's command runs, its back buttons are disabled, and so is the
// stepper: nothing leaves the step until the command has answered.
export function wizardBusy({ flow }, providerState, mcpState) {
  return flow === "mcp" ? mcpState.mcpChecking || mcpState.mcpConnecting : providerState.applying;
}

// Whether the line about programs left running shows: on a done step, or
// beside a restore's success line on the gateway flow's choice step.
export function showsRestartNotice({ flow, step }, restoreNotice) {
  return step === "done" || (flow === "provider" && Boolean(restoreNotice));
}

// What an AppSettings answer changes in the gateway form, in the order it is
// applied. Returns a function of the flow's state giving its new state. The
// answer may come after the user has typed: a saved endpoint fills only an
// empty field.
export function providerSettingsFill(answer) {
  return (state) => {
    if (!answer || typeof answer !== "object") return state;
    const next = { ...state };
    const savedTool = isToolId(answer.tool) ? answer.tool : null;
    const map = { ...(answer.models && typeof answer.models === "object" ? answer.models : {}) };
    if (savedTool && nonEmpty(answer.model) && !nonEmpty(map[savedTool])) map[savedTool] = answer.model;
    next.savedModels = map;
    if (savedTool) {
      next.tool = savedTool;
      next.model = map[savedTool] !== undefined ? map[savedTool] : (answer.model ?? "");
    }
    if (nonEmpty(answer.endpoint) && state.endpoint === "") next.endpoint = answer.endpoint;
    for (const { key } of TOOL_OPTIONS) if (typeof answer[key] === "boolean") next[key] = answer[key];
    return next;
  };
}

// What the same answer changes in the MCP form; a saved domain, too, fills
// only an empty field.
export function mcpSettingsFill(answer) {
  return (state) => {
    if (!answer || typeof answer !== "object") return state;
    const next = { ...state };
    if (isMcpClient(answer.mcpTool)) next.mcpTool = answer.mcpTool;
    if (nonEmpty(answer.mcpEndpoint) && state.mcpEndpoint === "") next.mcpEndpoint = answer.mcpEndpoint;
    return next;
  };
}

// The MCP client to use once tools are known: the chosen one while its CLI is
// there, else the first client with a CLI, else the chosen one unchanged.
export function automaticMcpClient(tools, mcpTool) {
  if (!tools || hasCli(tools, mcpTool)) return mcpTool;
  return MCP_CLIENT_ORDER.find((id) => hasCli(tools, id)) ?? mcpTool;
}

export function providerCanContinue({ endpoint, apiKey, model, verifying, verifyResult }) {
  return (
    trimmed(endpoint) !== "" &&
    trimmed(apiKey) !== "" &&
    trimmed(model) !== "" &&
    !verifying &&
    (verifyResult === null || verifyResult.ok === true)
  );
}

// Whether a check's answer still belongs where the user is: the same client
// and domain, and the MCP flow's connection step still showing. An answer
// that outlived any of them is dropped (it would decide whether an entry is
// replaced, or move another flow on).
export function mcpCheckStillAsked(asked, { mcpTool, mcpEndpoint }, { flow, step }) {
  return flow === "mcp" && step === "client" && mcpTool === asked.client && trimmed(mcpEndpoint) === asked.domain;
}

// What a tool's badge says once detection answered, as [ok, text] (row: its
// detection row, or undefined): on the choice step and in the restore dialog,
// whether the tool is installed and as what.
export function installBadge(row, t) {
  if (row?.installed === true) {
    return [true, t.surfaceStatus(row.cliInstalled === true, row.appInstalled === true, row.version)];
  }
  return [false, t.notInstalled];
}

// The same as an MCP client, which only its CLI can be.
export function mcpClientBadge(row, t) {
  if (row?.cliInstalled === true) return [true, t.installed(row.version)];
  return [false, row?.appInstalled === true ? t.cliRequiredForMcp : t.notInstalled];
}

export function mcpCanContinue({ tools, mcpTool, mcpEndpoint }) {
  return hasCli(tools, mcpTool) && trimmed(mcpEndpoint) !== "";
}

export function isPreferredModel(tool, id) {
  return toolEntry(tool)?.prefersModel(String(id).toLowerCase()) ?? false;
}

// saved and current are a text, or undefined/null for none.
export function pickDefaultModel(tool, list, saved, current) {
  const has = (m) => nonEmpty(m) && list.includes(m);
  if (has(saved)) return saved;
  if (has(current)) return current;
  const preferred = list.find((id) => isPreferredModel(tool, id));
  if (preferred !== undefined) return preferred;
  if (list.length > 0) return list[0];
  if (typeof saved === "string") return saved;
  if (typeof current === "string") return current;
  return "";
}

// Keeps test answers from outliving the form they were asked for: every test
// and every edit takes a new generation, and only the current one is accepted.
export class ModelListGuard {
  generation = 0;
  ids = [];
  begin() {
    this.invalidate();
    return this.generation;
  }
  invalidate() {
    this.generation += 1;
    this.ids = [];
  }
  isCurrent(generation) {
    return generation === this.generation;
  }
  accept(generation, ids) {
    if (!this.isCurrent(generation)) return false;
    this.ids = [...ids];
    return true;
  }
  models() {
    return [...this.ids];
  }
}

// The page's record of a test that was rejected.
export function verifyFailure(error, t) {
  return { ok: false, detail: errorText(error, t.verifyFailed), models: [] };
}

// The gateway form's start values of every tool's options.
export const toolOptionStart = () => Object.fromEntries(TOOL_OPTIONS.map(({ key, initial }) => [key, initial]));

// The SetupInput of apply_setup, keys in the order the command reads them:
// the common keys, every tool's options, then what the tool adds.
export function setupInput(form, modelIds) {
  const { tool, endpoint, apiKey, model } = form;
  return {
    tool,
    endpoint: trimmed(endpoint),
    apiKey: trimmed(apiKey),
    model: trimmed(model),
    ...Object.fromEntries(TOOL_OPTIONS.map(({ key }) => [key, form[key]])),
    ...toolEntry(tool)?.applyInput(modelIds),
  };
}

// The rows of the summary step: the common ones, then one per option of the tool.
export function providerSummaryRows(state, t) {
  const rows = [
    [t.summaryTool, ToolInfo[state.tool].label],
    [t.summaryEndpoint, state.endpoint.trim()],
    [t.summaryModel, state.model.trim()],
    [t.summaryApiKey, maskedKey(state.apiKey)],
  ];
  const own = t.tools[state.tool];
  for (const { key, summary } of ToolInfo[state.tool].options) {
    rows.push([own[summary.label], state[key] ? own[summary.on] : own[summary.off]]);
  }
  return rows;
}

export function maskedKey(apiKey) {
  return "••••••" + trimmed(apiKey).slice(-4);
}

export function buildResultRows(result, t) {
  const rows = [];
  if (!result) return rows;
  if (result.env) {
    rows.push({
      kind: "ok",
      label: t.resultEnvironment,
      value: (result.env.applied ?? []).join(" · "),
      sub: t.resultTarget(result.env.target),
    });
  }
  if (result.config) rows.push(fileRow(t.resultConfig, result.config, t));
  for (const tool of TOOLS) rows.push(...tool.resultRows(result, { t, own: t.tools[tool.id], fileRow }));
  for (const note of result.notes ?? []) rows.push({ kind: "info", label: t.resultInfo, value: note });
  return rows;
}

// The native side rejects with a bare code, or with a text already worded for the user.
export function mcpErrorMessage(error, t) {
  const text = errorText(error);
  if (Object.hasOwn(t.mcp.errors, text)) return t.mcp.errors[text];
  return text || t.mcp.genericError;
}

export function mcpStatusText(result, t) {
  const status = result?.status;
  if (status === "added") return t.mcp.statusAdded;
  if (status === "alreadyConfigured") return t.mcp.statusExisting;
  if (status === "replaced") return t.mcp.statusReplaced;
  return "";
}

export const mcpScopeText = (client, t) => t.tools[client][ToolInfo[client].mcp.scope];
// The line before a registration.
export const mcpInfoText = (client, t) => t.tools[client][ToolInfo[client].mcp.info];

// The success line of a restore.
export function restoreNoticeText(label, result, t) {
  const changes = [];
  const applied = result?.env?.applied ?? [];
  if (result?.env && applied.length > 0) changes.push(t.restoreRemovedEnv(applied.join(", ")));
  if (result?.config) changes.push(t.restoreConfig);
  return t.restoreSuccess(label, (result?.notes ?? []).join(" "), changes.join(" · "));
}
