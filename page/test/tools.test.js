import assert from "node:assert/strict";
import { test } from "node:test";

import { messages } from "../src/i18n.js";
import { MCP_CLIENT_ORDER, TOOLS, TOOL_ORDER, isMcpClient, isToolId, toolEntry } from "../src/tools.js";
import {
  mcpInfoText,
  mcpScopeText,
  providerSettingsFill,
  providerSummaryRows,
  setupInput,
  toolOptionStart,
} from "../src/wizardRules.js";

const { en, ko } = messages;

test("the tool table: unique ids, and every text it names in both dictionaries", () => {
  assert.deepEqual(TOOL_ORDER, ["claude", "codex", "opencode"]);
  assert.deepEqual(MCP_CLIENT_ORDER, ["claude", "codex"]);
  for (const t of [ko, en]) {
    for (const tool of TOOLS) {
      const where = `${t === ko ? "ko" : "en"} ${tool.id}`;
      assert.ok(typeof t.toolDescriptions[tool.id] === "string", `${where} description`);
      for (const { label, help, summary } of tool.options) {
        for (const key of [label, help, summary.label, summary.on, summary.off]) {
          assert.ok(typeof t[key] === "string", `${where} ${key}`);
        }
      }
      for (const key of tool.mcp ? [tool.mcp.scope, tool.mcp.info] : []) {
        assert.ok(typeof t.mcp[key] === "string", `${where} ${key}`);
      }
    }
  }
  const keys = TOOLS.flatMap((tool) => tool.options.map((option) => option.key));
  assert.equal(new Set(keys).size, keys.length, "one form key per option");
  // Only the table's own ids are tools, not the names every object has.
  for (const value of ["constructor", "toString", "", undefined, "gemini"]) {
    assert.equal(isToolId(value), false, String(value));
    assert.equal(isMcpClient(value), false, String(value));
    assert.equal(toolEntry(value), undefined, String(value));
  }
  assert.equal(isMcpClient("opencode"), false);
});

test("what each tool adds: the SetupInput, the summary, the MCP texts", () => {
  const form = {
    endpoint: " https://gw.example.com ",
    apiKey: " sk-abcd1234 ",
    model: " m ",
    ...toolOptionStart(),
  };
  assert.deepEqual(toolOptionStart(), { requiresOpenaiAuth: true });
  const commonRows = (label) => [
    ["Tool", label],
    ["Endpoint", "https://gw.example.com"],
    ["Model", "m"],
    ["API key", "••••••1234"],
  ];
  const cases = [
    // [tool, option values, input after the common keys, summary rows after the common ones, MCP scope, MCP info]
    ["claude", { requiresOpenaiAuth: true }, ',"requiresOpenaiAuth":true}', [], en.mcp.claudeScope, en.mcp.claudeInfo],
    [
      "codex",
      { requiresOpenaiAuth: true },
      ',"requiresOpenaiAuth":true,"modelIds":["a","b"]}',
      [["ChatGPT account login", "Enabled"]],
      en.mcp.codexScope,
      en.mcp.oauthInfo,
    ],
    [
      "codex",
      { requiresOpenaiAuth: false },
      ',"requiresOpenaiAuth":false,"modelIds":["a","b"]}',
      [["ChatGPT account login", "Disabled"]],
      en.mcp.codexScope,
      en.mcp.oauthInfo,
    ],
    // A tool without options still sends every tool's options: they are saved settings.
    ["opencode", { requiresOpenaiAuth: false }, ',"requiresOpenaiAuth":false}', [], null, null],
  ];
  for (const [tool, options, inputTail, summaryTail, scope, info] of cases) {
    const state = { ...form, ...options, tool };
    const what = JSON.stringify([tool, options]);
    assert.equal(
      JSON.stringify(setupInput(state, ["a", "b"])),
      `{"tool":"${tool}","endpoint":"https://gw.example.com","apiKey":"sk-abcd1234","model":"m"${inputTail}`,
      what,
    );
    assert.deepEqual(providerSummaryRows(state, en), [...commonRows(toolEntry(tool).label), ...summaryTail], what);
    if (scope !== null) {
      assert.equal(mcpScopeText(tool, en), scope, what);
      assert.equal(mcpInfoText(tool, en), info, what);
    }
  }
});

test("providerSettingsFill: the saved options fill the form, other values leave it", () => {
  const start = { tool: "claude", model: "", savedModels: {}, endpoint: "", ...toolOptionStart() };
  const cases = [
    // [saved value, form value after]
    [false, false],
    [true, true],
    ["false", true],
    [null, true],
    [undefined, true],
  ];
  for (const [saved, after] of cases) {
    assert.equal(providerSettingsFill({ requiresOpenaiAuth: saved })(start).requiresOpenaiAuth, after, String(saved));
  }
});
