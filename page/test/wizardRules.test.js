import assert from "node:assert/strict";
import { test } from "node:test";

import { messages } from "../src/i18n.js";
import {
  ModelListGuard,
  automaticMcpClient,
  buildResultRows,
  installBadge,
  isPreferredModel,
  maskedKey,
  mcpCheckStillAsked,
  mcpClientBadge,
  mcpErrorMessage,
  pickDefaultModel,
  providerCanContinue,
  restoreNoticeText,
  mcpSettingsFill,
  providerSettingsFill,
  setupInput,
  showsRestartNotice,
  wizardBusy,
} from "../src/wizardRules.js";

const en = messages.en;
const START = { tool: "claude", model: "", savedModels: {}, endpoint: "", requiresOpenaiAuth: true, mcpTool: "claude", mcpEndpoint: "" };

test("wizardBusy and showsRestartNotice: the flow on screen decides", () => {
  const idle = { applying: false };
  const mcpIdle = { mcpChecking: false, mcpConnecting: false };
  assert.equal(wizardBusy({ flow: "provider" }, { applying: true }, mcpIdle), true);
  assert.equal(wizardBusy({ flow: "mcp" }, { applying: true }, mcpIdle), false);
  assert.equal(wizardBusy({ flow: "mcp" }, idle, { ...mcpIdle, mcpChecking: true }), true);
  assert.equal(wizardBusy({ flow: "mcp" }, idle, { ...mcpIdle, mcpConnecting: true }), true);
  assert.equal(wizardBusy({ flow: "provider" }, idle, { mcpChecking: true, mcpConnecting: true }), false);

  const cases = [
    // [flow, step, restore line, shows]
    ["provider", "done", null, true],
    ["mcp", "done", null, true],
    ["provider", "choice", "Restored.", true],
    ["mcp", "choice", "Restored.", false],
    ["provider", "choice", null, false],
    ["provider", "summary", null, false],
  ];
  for (const [flow, step, notice, shows] of cases) {
    assert.equal(showsRestartNotice({ flow, step }, notice), shows, JSON.stringify([flow, step, notice]));
  }
});

test("providerSettingsFill and mcpSettingsFill: the saved values in the form", () => {
  const cases = [
    // [answer, expected changes]
    [{ tool: "gemini", endpoint: "https://e", model: "m", models: { codex: "c1" }, requiresOpenaiAuth: false, mcpTool: "x", mcpEndpoint: "" },
      { savedModels: { codex: "c1" }, endpoint: "https://e", requiresOpenaiAuth: false }],
    [{ tool: "codex", endpoint: "", model: "m1", requiresOpenaiAuth: true, mcpTool: "codex", mcpEndpoint: "d.example" },
      { tool: "codex", model: "m1", savedModels: { codex: "m1" }, mcpTool: "codex", mcpEndpoint: "d.example" }],
    [{ tool: "codex", endpoint: "", model: "m1", models: { codex: "m2" }, requiresOpenaiAuth: true, mcpTool: "", mcpEndpoint: "" },
      { tool: "codex", model: "m2", savedModels: { codex: "m2" } }],
    [{ tool: "opencode", endpoint: "", model: "", models: {}, requiresOpenaiAuth: true, mcpTool: "", mcpEndpoint: "" },
      { tool: "opencode", model: "", savedModels: {} }],
  ];
  for (const [answer, changes] of cases) {
    const filled = mcpSettingsFill(answer)(providerSettingsFill(answer)(START));
    assert.deepEqual(filled, { ...START, ...changes }, JSON.stringify(answer));
  }
  // An endpoint or a domain typed before the answer came stays.
  const typed = { ...START, endpoint: "https://typed" };
  assert.equal(providerSettingsFill({ endpoint: "https://saved" })(typed).endpoint, "https://typed");
  const typedDomain = { ...START, mcpEndpoint: "typed.example" };
  assert.equal(mcpSettingsFill({ mcpEndpoint: "saved.example" })(typedDomain).mcpEndpoint, "typed.example");
});

test("installBadge and mcpClientBadge: what a tool's badge says once detection answered", () => {
  const row = (installed, cli, app, version = "1.0") => ({ id: "codex", installed, cliInstalled: cli, appInstalled: app, version });
  const cases = [
    // [row, install badge, MCP client badge]
    [row(true, true, true), [true, "CLI · App · 1.0"], [true, "Installed · 1.0"]],
    [row(true, true, false), [true, "CLI · 1.0"], [true, "Installed · 1.0"]],
    [row(true, false, true), [true, "App"], [false, "MCP connections require the CLI."]],
    [row(true, true, false, null), [true, "CLI"], [true, "Installed"]],
    [row(false, false, false), [false, "Not installed"], [false, "Not installed"]],
    [undefined, [false, "Not installed"], [false, "Not installed"]], // no row for the tool
  ];
  for (const [detected, install, client] of cases) {
    assert.deepEqual(installBadge(detected, en), install, JSON.stringify(detected));
    assert.deepEqual(mcpClientBadge(detected, en), client, JSON.stringify(detected));
  }
});

test("automaticMcpClient: the chosen client while its CLI is there", () => {
  const row = (id, cli) => ({ id, installed: cli, cliInstalled: cli });
  assert.equal(automaticMcpClient(null, "codex"), "codex");
  assert.equal(automaticMcpClient([row("claude", true)], "codex"), "claude");
  assert.equal(automaticMcpClient([row("claude", true), row("codex", true)], "codex"), "codex");
  assert.equal(automaticMcpClient([row("claude", false), row("codex", true)], "claude"), "codex");
  assert.equal(automaticMcpClient([], "codex"), "codex");
});

test("isPreferredModel and pickDefaultModel", () => {
  const preferred = [
    ["claude", "Claude-SONNET-4", true],
    ["claude", "opus", false],
    ["codex", "vendor/gpt-5", true],
    ["codex", "gpt", true],
    ["codex", "GPT_4o", true],
    ["codex", "gpt.x", true],
    ["codex", "chatgpt-x", false],
    ["codex", "gpt4", false],
    ["opencode", "sonnet-gpt-5", false],
  ];
  for (const [tool, id, want] of preferred) assert.equal(isPreferredModel(tool, id), want, id);

  const list = ["a", "vendor/gpt-5", "sonnet"];
  const picks = [
    ["claude", list, "a", "sonnet", "a"], // saved in the list
    ["claude", list, "gone", "vendor/gpt-5", "vendor/gpt-5"], // current in the list
    ["claude", list, undefined, undefined, "sonnet"],
    ["codex", list, "", "", "vendor/gpt-5"],
    ["opencode", list, "x", "y", "a"],
    ["claude", [], "", "typed", ""], // an empty saved model still counts
    ["claude", [], undefined, "typed", "typed"],
    ["claude", [], undefined, undefined, ""],
  ];
  for (const [tool, ids, saved, current, want] of picks) {
    assert.equal(pickDefaultModel(tool, ids, saved, current), want, JSON.stringify([tool, saved, current]));
  }
});

test("ModelListGuard: only the current generation is accepted", () => {
  const guard = new ModelListGuard();
  const first = guard.begin();
  const second = guard.begin();
  assert.equal(guard.accept(first, ["old"]), false);
  assert.deepEqual(guard.models(), []);
  assert.equal(guard.accept(second, ["m1"]), true);
  const copy = guard.models();
  copy.push("x");
  assert.deepEqual(guard.models(), ["m1"]);
  guard.invalidate();
  assert.deepEqual(guard.models(), []);
  assert.equal(guard.isCurrent(second), false);
});

test("the connection step, the SetupInput and the masked key", () => {
  const form = { endpoint: " e ", apiKey: " k ", model: " m ", verifying: false, verifyResult: null };
  assert.equal(providerCanContinue(form), true);
  assert.equal(providerCanContinue({ ...form, model: "  " }), false);
  assert.equal(providerCanContinue({ ...form, verifying: true }), false);
  assert.equal(providerCanContinue({ ...form, verifyResult: { ok: false } }), false);
  assert.equal(providerCanContinue({ ...form, verifyResult: { ok: true } }), true);

  const values = { tool: "claude", endpoint: " e ", apiKey: " k ", model: " m ", requiresOpenaiAuth: false };
  assert.equal(JSON.stringify(setupInput(values, ["x"])), '{"tool":"claude","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":false}');
  assert.equal(JSON.stringify(setupInput({ ...values, tool: "codex" }, [])), '{"tool":"codex","endpoint":"e","apiKey":"k","model":"m","requiresOpenaiAuth":false,"modelIds":[]}');
  assert.equal(maskedKey(" abc "), "••••••abc");
  assert.equal(maskedKey("sk-123456789"), "••••••6789");
});

test("buildResultRows", () => {
  assert.deepEqual(
    buildResultRows(
      {
        env: { applied: [], target: "HKCU" },
        config: { path: "/c", backup: "" },
        claudeModelCount: null,
        catalog: { path: "/cat", backup: "/cat.bak", modelCount: 4, defaultContextCount: 3 },
        notes: ["n1"],
      },
      en,
    ),
    [
      { kind: "ok", label: "Environment variables", value: "", sub: "Target · HKCU" },
      { kind: "ok", label: "Configuration file", value: "/c" },
      { kind: "ok", label: "Codex model catalog · 4 models", value: "/cat", sub: "Backup · /cat.bak" },
      { kind: "info", label: "Information", value: en.tools.codex.defaultContext(3) },
      { kind: "info", label: "Information", value: "n1" },
    ],
  );
  assert.deepEqual(
    buildResultRows({ env: null, config: null, claudeModelCount: 0, catalog: { path: "/p", backup: null, modelCount: 1, defaultContextCount: 0 }, notes: [] }, en),
    [
      { kind: "ok", label: "Claude Code model picker · 0 models", value: "/model" },
      { kind: "ok", label: "Codex model catalog · 1 models", value: "/p" },
    ],
  );
});

test("buildResultRows: the environment row only when the answer has an environment", () => {
  const envRows = (env) => buildResultRows({ env, config: null, claudeModelCount: null, catalog: null, notes: [] }, en);
  const cases = [
    // [env of the answer, rows]
    [null, []], // Linux: no registry, no row
    [undefined, []],
    [{ applied: ["ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"], target: "HKCU\\Environment" },
      [{ kind: "ok", label: "Environment variables", value: "ANTHROPIC_BASE_URL · ANTHROPIC_AUTH_TOKEN", sub: "Target · HKCU\\Environment" }]],
    [{ applied: [], target: "user" }, [{ kind: "ok", label: "Environment variables", value: "", sub: "Target · user" }]],
  ];
  for (const [env, rows] of cases) assert.deepEqual(envRows(env), rows, JSON.stringify(env));
  assert.equal(restoreNoticeText("Claude Code", { env: null, config: { path: "/c" }, notes: [] }, en),
    "Claude Code: Restored. (Switched to official settings)");
});

test("mcpErrorMessage and the restore line", () => {
  assert.equal(mcpErrorMessage("MCP_URL_PATH_NOT_ALLOWED", en), "Enter the root domain or the /mcp URL.");
  assert.equal(mcpErrorMessage("MCP_INVALID_URL", messages.ko), messages.ko.mcp.errors.MCP_INVALID_URL);
  // Only a whole code is one: a text that holds one, or a name every object has, is shown as it is.
  assert.equal(mcpErrorMessage("failed: MCP_INVALID_URL (x)", en), "failed: MCP_INVALID_URL (x)");
  assert.equal(mcpErrorMessage("constructor", en), "constructor");
  assert.equal(mcpErrorMessage("Codex CLI is not installed", en), "Codex CLI is not installed");
  assert.equal(mcpErrorMessage("", en), en.mcp.genericError);
  assert.equal(mcpErrorMessage(undefined, messages.ko), messages.ko.mcp.genericError);

  const line = (result) => restoreNoticeText("Codex", result, en);
  assert.equal(line({ env: null, config: null, notes: [] }), "Codex: Restored.");
  assert.equal(line({ env: { applied: [] }, config: null, notes: ["a", "b"] }), "Codex: a b");
  assert.equal(
    line({ env: { applied: ["OPENAI_API_KEY"] }, config: { path: "/c" }, notes: ["n"] }),
    "Codex: n (Removed environment variables: OPENAI_API_KEY · Switched to official settings)",
  );
});

test("mcpCheckStillAsked: an answer counts only where it was asked for", () => {
  const asked = { client: "claude", domain: "tessary.example.com" };
  const form = { mcpTool: "claude", mcpEndpoint: " tessary.example.com " };
  const there = { flow: "mcp", step: "client" };
  const cases = [
    // [form, wizard, counts]
    [form, there, true],
    [{ ...form, mcpTool: "codex" }, there, false], // another client
    [{ ...form, mcpEndpoint: "other.example.com" }, there, false], // another domain
    [form, { flow: "provider", step: "connection" }, false], // left for the gateway flow
    [form, { flow: "provider", step: "choice" }, false],
    [form, { flow: "mcp", step: "choice" }, false], // back on the choice of what to set up
    [form, { flow: "mcp", step: "apply" }, false],
  ];
  for (const [current, wizard, counts] of cases) {
    assert.equal(mcpCheckStillAsked(asked, current, wizard), counts, JSON.stringify([current, wizard]));
  }
});
