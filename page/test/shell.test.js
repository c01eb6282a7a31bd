import assert from "node:assert/strict";
import { test } from "node:test";

import * as commands from "../src/commands.js";
import { inShell, invoke, openUrl, setWindowTitle, settleReply } from "../src/shell.js";

function settle(text) {
  let outcome;
  settleReply(text, (v) => (outcome = { resolved: v }), (e) => (outcome = { rejected: e }));
  return outcome;
}

test("a shell reply settles with the answer or one rejection text", () => {
  assert.deepEqual(settle('{"ok":true,"value":{"a":[1]}}'), { resolved: { a: [1] } });
  assert.deepEqual(settle('{"ok":true,"value":null}'), { resolved: null });
  assert.deepEqual(settle('{"ok":false,"error":"Command nope not found"}'), { rejected: "Command nope not found" });
  assert.deepEqual(settle('{"ok":false,"error":""}'), { rejected: "" });
  for (const bad of ["", "nope", "null", '{"ok":false}', '{"ok":false,"error":5}', '{"value":1}'])
    assert.deepEqual(settle(bad), { rejected: "The desktop shell sent an unreadable answer" }, bad);
});

test("outside the shell: calls reject, the title is left alone", async () => {
  assert.equal(inShell(), false);
  await assert.rejects(invoke("detect_tools"), (e) => e === "The desktop shell is not available");
  await assert.rejects(openUrl("https://example.com/"), (e) => typeof e === "string");
  assert.equal(await setWindowTitle("x"), undefined);
});

// The command wrappers: the command names and the argument names they send.
test("each wrapper sends its command with named arguments", async () => {
  const sent = [];
  const listeners = [];
  globalThis.window = { __TESSARY_SHELL__: Object.freeze({}) };
  globalThis.CustomEvent = class {
    constructor(type, init) {
      this.type = type;
      this.detail = init.detail;
    }
  };
  globalThis.document = {
    addEventListener: (type, fn) => listeners.push(fn),
    dispatchEvent(event) {
      const message = JSON.parse(event.detail);
      sent.push({ cmd: message.cmd, args: message.args });
      const reply = JSON.stringify({ ok: true, value: message.cmd });
      for (const fn of listeners) fn({ detail: JSON.stringify({ id: message.id, reply }) });
    },
  };
  try {
    const input = { tool: "claude" };
    const approved = [{ pid: 1 }];
    const calls = [
      [commands.detectTools(), "detect_tools", undefined],
      [commands.verifyEndpoint("e", "k", "ko"), "verify_endpoint", { endpoint: "e", apiKey: "k", locale: "ko" }],
      [commands.applySetup(input, "en"), "apply_setup", { input, locale: "en" }],
      [commands.loadSavedKey(), "load_saved_key", undefined],
      [commands.restoreSetup("codex", "ko"), "restore_setup", { tool: "codex", locale: "ko" }],
      [commands.loadSettings(), "load_settings", undefined],
      [commands.inspectMcpConnection("claude", "x.io"), "inspect_mcp_connection", { client: "claude", endpoint: "x.io" }],
      [commands.connectMcp({ client: "codex" }, "en"), "connect_mcp", { input: { client: "codex" }, locale: "en" }],
      [commands.inspectRunningProcesses("opencode"), "inspect_running_processes", { tool: "opencode" }],
      [commands.stopRunningProcesses("claude", approved, true), "stop_running_processes", { tool: "claude", approved, force: true }],
      [openUrl("https://example.com/"), "shell:open_url", { url: "https://example.com/" }],
      [setWindowTitle("T"), "shell:set_title", { title: "T" }],
    ];
    for (const [promise, cmd] of calls) assert.equal(await promise, cmd);
    assert.deepEqual(sent, calls.map(([, cmd, args]) => ({ cmd, args })));
    assert.equal(Object.keys(commands).length, 10);
    assert.equal("forgetSavedKey" in commands, false);
  } finally {
    delete globalThis.window;
    delete globalThis.document;
    delete globalThis.CustomEvent;
  }
});
