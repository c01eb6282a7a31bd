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

test("the tool table: in id order, unique ids, and every text it names in both dictionaries", () => {
  assert.ok(TOOLS.length > 0);
  assert.deepEqual(TOOL_ORDER, [...new Set(TOOL_ORDER)].sort());
  assert.deepEqual(
    MCP_CLIENT_ORDER,
    TOOLS.filter((tool) => tool.mcp !== null).map((tool) => tool.id),
  );
  for (const t of [ko, en]) {
    assert.deepEqual(Object.keys(t.tools), TOOL_ORDER);
    for (const tool of TOOLS) {
      const where = `${t === ko ? "ko" : "en"} ${tool.id}`;
      const own = t.tools[tool.id];
      assert.ok(typeof own.description === "string" && own.description !== "", `${where} description`);
      for (const { label, help, summary } of tool.options) {
        for (const key of [label, help, summary.label, summary.on, summary.off]) {
          assert.ok(typeof own[key] === "string", `${where} ${key}`);
        }
      }
      for (const key of tool.mcp ? [tool.mcp.scope, tool.mcp.info] : []) {
        assert.ok(typeof own[key] === "string", `${where} ${key}`);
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
  for (const tool of TOOLS) assert.equal(isMcpClient(tool.id), tool.mcp !== null, tool.id);
});

test("what each tool adds: the SetupInput, the summary, the MCP texts", () => {
  const form = {
    endpoint: " https://gw.example.com ",
    apiKey: " sk-abcd1234 ",
    model: " m ",
  };
  const start = toolOptionStart();
  assert.deepEqual(Object.keys(start), TOOLS.flatMap((tool) => tool.options.map(({ key }) => key)));
  const commonRows = (label) => [
    ["Tool", label],
    ["Endpoint", "https://gw.example.com"],
    ["Model", "m"],
    ["API key", "••••••1234"],
  ];
  // Every option on, then every option off: each tool sends all of them (they
  // are saved settings) and shows its own.
  for (const on of [true, false]) {
    const options = Object.fromEntries(Object.keys(start).map((key) => [key, on]));
    const optionsText = JSON.stringify(options).slice(1, -1);
    for (const tool of TOOLS) {
      const state = { ...form, ...options, tool: tool.id };
      const what = JSON.stringify([tool.id, on]);
      const added = JSON.stringify(tool.applyInput(["a", "b"])).slice(1, -1);
      const tail = [optionsText, added].filter((part) => part !== "").join(",");
      assert.equal(
        JSON.stringify(setupInput(state, ["a", "b"])),
        `{"tool":"${tool.id}","endpoint":"https://gw.example.com","apiKey":"sk-abcd1234","model":"m"${tail ? `,${tail}` : ""}}`,
        what,
      );
      const own = en.tools[tool.id];
      const optionRows = tool.options.map(({ summary }) => [own[summary.label], own[on ? summary.on : summary.off]]);
      assert.deepEqual(providerSummaryRows(state, en), [...commonRows(tool.label), ...optionRows], what);
      if (tool.mcp) {
        assert.equal(mcpScopeText(tool.id, en), own[tool.mcp.scope], what);
        assert.equal(mcpInfoText(tool.id, en), own[tool.mcp.info], what);
      }
    }
  }
  // Codex's own: its option's row, and the model ids it takes.
  const codex = { ...form, ...start, tool: "codex" };
  assert.deepEqual(providerSummaryRows(codex, en).at(-1), ["ChatGPT account login", "Enabled"]);
  assert.deepEqual(setupInput(codex, ["a", "b"]).modelIds, ["a", "b"]);
  assert.equal(setupInput({ ...codex, tool: "opencode" }, ["a"]).modelIds, undefined);
});

test("providerSettingsFill: the saved options fill the form, other values leave it", () => {
  const start = { tool: TOOL_ORDER[0], model: "", savedModels: {}, endpoint: "", ...toolOptionStart() };
  const cases = [
    // [saved value, form value after, from the option's start value]
    [false, () => false],
    [true, () => true],
    ["false", (initial) => initial],
    [null, (initial) => initial],
    [undefined, (initial) => initial],
  ];
  for (const { key, initial } of TOOLS.flatMap((tool) => tool.options)) {
    for (const [saved, after] of cases) {
      assert.equal(providerSettingsFill({ [key]: saved })(start)[key], after(initial), `${key} ${String(saved)}`);
    }
  }
});
