// The wizard as users meet it: the built page in Chromium, the native side
// answered by the test.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { stepLayout } from "../support/step_layout.mjs";
import { MANIFEST, PAGE_VERSION, artifacts, held, openPage, startBrowser } from "./harness.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.stop();
});

const TOOLS = [
  { id: "claude", installed: true, version: "2.1.300", path: "/bin/claude", cliInstalled: true, appInstalled: false, appPath: null },
  { id: "codex", installed: true, version: "0.177.3", path: "/bin/codex", cliInstalled: true, appInstalled: false, appPath: null },
  { id: "opencode", installed: false, version: null, path: null, cliInstalled: false, appInstalled: false, appPath: null },
];

const shot = (page, name) => page.screenshot({ path: join(artifacts, `wizard-${name}.png`) });
const texts = (page, selector) => page.locator(selector).allInnerTexts();
const callsOf = (calls, cmd) => calls.filter((c) => c.cmd === cmd);

test("start: checking badges until detection answers, then the detected tools", async () => {
  const detect = held();
  const { page, calls } = await openPage(browser, { answers: { detect_tools: () => detect.promise }, locale: "ko" });
  await page.locator(".tool-card").first().waitFor();
  assert.deepEqual(await texts(page, ".tool-card .badge"), ["확인 중…", "확인 중…", "확인 중…", "MCP"]);
  assert.equal(await page.locator(".tool-grid .badge-dot").count(), 3);
  assert.equal(await page.locator(".tool-grid .install-link").count(), 0);
  assert.equal(await page.getByRole("button", { name: "다음 →" }).isDisabled(), true);
  await shot(page, "step0-checking");
  assert.deepEqual(
    calls.slice(0, 3).map((c) => c.cmd).sort(),
    ["detect_tools", "load_saved_key", "load_settings"],
  );
  detect.resolve([
    TOOLS[0],
    { id: "codex", installed: true, version: "0.1.0", cliInstalled: false, appInstalled: true },
    TOOLS[2],
  ]);
  await page.locator(".tool-grid").getByText("설치 안 됨").waitFor();
  assert.deepEqual(await texts(page, ".tool-card .badge"), ["CLI · 2.1.300", "앱", "설치 안 됨", "MCP"]);
  // Each start call goes out once, in this order, before anything else.
  assert.deepEqual(calls.slice(0, 3).map((c) => c.cmd), ["detect_tools", "load_saved_key", "load_settings"]);
  for (const cmd of ["detect_tools", "load_saved_key", "load_settings"]) assert.equal(callsOf(calls, cmd).length, 1, cmd);
  assert.equal(await page.locator(".tool-grid .install-link").count(), 1);
  await page.locator(".tool-grid .install-link").click();
  assert.equal(await page.locator(".tool-card.selected .tool-name").innerText(), "Claude Code");
  assert.equal(await page.getByRole("button", { name: "다음 →" }).isDisabled(), false);
  await shot(page, "step0");
  await page.close();
});

test("start: saved settings fill the form, a failed detection shows every tool missing", async () => {
  const { page } = await openPage(browser, {
    answers: {
      detect_tools: () => {
        throw "detection failed";
      },
      load_saved_key: "sk-saved-1234",
      load_settings: {
        tool: "codex",
        endpoint: "https://gw.example.com",
        model: "m1",
        models: { codex: "m2" },
        requiresOpenaiAuth: false,
        mcpTool: "codex",
        mcpEndpoint: "",
      },
    },
  });
  await page.locator(".tool-grid").getByText("Not installed").first().waitFor();
  assert.equal(await page.locator(".tool-grid .install-link").count(), 3);
  assert.equal(await page.locator(".tool-card.selected .tool-name").innerText(), "Codex");
  await page.getByRole("button", { name: "Next →" }).click();
  assert.equal(await page.getByPlaceholder("https://gateway.example.com/v1").inputValue(), "https://gw.example.com");
  assert.equal(await page.locator("#api-key-input").inputValue(), "sk-saved-1234");
  assert.equal(await page.getByPlaceholder("Use the button above").inputValue(), "m2");
  assert.equal(await page.locator(".codex-auth-option input").isChecked(), false);
  await page.close();
});

test("start: a key and an endpoint typed before the saved ones answer stay", async () => {
  // The saved key can take long (the keyring may ask to be unlocked).
  const savedKey = held();
  const settings = held();
  const { page } = await openPage(browser, {
    answers: { detect_tools: TOOLS, load_saved_key: () => savedKey.promise, load_settings: () => settings.promise },
  });
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.locator("#api-key-input").fill("sk-typed-5678");
  await page.getByPlaceholder("https://gateway.example.com/v1").fill("https://typed.example.com");
  savedKey.resolve("sk-saved-1234");
  settings.resolve({ tool: "claude", endpoint: "https://saved.example.com", model: "saved-model", models: {}, requiresOpenaiAuth: true, mcpTool: "", mcpEndpoint: "" });
  // The saved model shows once the settings (answered after the key) are in.
  const model = page.getByPlaceholder("Use the button above");
  await page.waitForFunction((el) => el.value === "saved-model", await model.elementHandle());
  assert.equal(await page.locator("#api-key-input").inputValue(), "sk-typed-5678");
  assert.equal(await page.getByPlaceholder("https://gateway.example.com/v1").inputValue(), "https://typed.example.com");
  await page.close();
});

test("Claude Code: test, preferred model, masked summary, apply through the guard, results", async () => {
  const { page, calls } = await openPage(browser, {
    answers: {
      detect_tools: TOOLS,
      verify_endpoint: { ok: true, status: 200, detail: "Connected", models: ["alpha", "Claude-SONNET-4", "zeta"] },
      apply_setup: {
        env: { applied: ["ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"], target: "user" },
        config: { path: "/home/u/.claude/settings.json", backup: "/home/u/.claude/settings.json.tessary.bak" },
        claudeModelCount: 0,
        catalog: null,
        notes: ["Values were saved."],
      },
    },
  });
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  await page.getByRole("button", { name: "Next →" }).click();
  const next = page.getByRole("button", { name: "Next →" });
  await page.getByPlaceholder("https://gateway.example.com/v1").fill("  https://gw.example.com  ");
  await page.locator("#api-key-input").fill(" sk-abcdef9876 ");
  assert.equal(await page.locator("#api-key-input").getAttribute("type"), "password");
  await page.getByRole("button", { name: "Show API key" }).click();
  assert.equal(await page.locator("#api-key-input").getAttribute("type"), "text");
  assert.equal(await next.isDisabled(), true);
  await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
  await page.getByText("✓ Connected").waitFor();
  assert.equal(await page.locator("select").inputValue(), "Claude-SONNET-4");
  assert.equal(await page.locator(".field-help", { hasText: "Found 3" }).innerText(), "Found 3 chat models. Pick one from the list.");
  const verify = callsOf(calls, "verify_endpoint")[0];
  assert.equal(verify.argsText, '{"endpoint":"https://gw.example.com","apiKey":"sk-abcdef9876","locale":"en"}');
  await shot(page, "step1");
  await page.setViewportSize({ width: 480, height: 900 });
  await shot(page, "step1-narrow");
  await page.setViewportSize({ width: 880, height: 740 });
  await next.click();
  assert.deepEqual(await texts(page, ".summary-val"), ["Claude Code", "https://gw.example.com", "Claude-SONNET-4", "••••••9876"]);
  assert.equal(await page.locator(".info-box strong").innerText(), ".tessary.bak");
  await shot(page, "step2");
  await page.getByRole("button", { name: "Apply settings" }).click();
  await page.getByText("Setup is complete 🎉").waitFor();
  const apply = callsOf(calls, "apply_setup")[0];
  assert.equal(
    apply.argsText,
    '{"input":{"tool":"claude","endpoint":"https://gw.example.com","apiKey":"sk-abcdef9876","model":"Claude-SONNET-4","requiresOpenaiAuth":true},"locale":"en"}',
  );
  assert.deepEqual(callsOf(calls, "inspect_running_processes")[0].args, { tool: "claude" });
  assert.deepEqual(await texts(page, ".result-label"), [
    "Environment variables",
    "Configuration file",
    "Claude Code model picker · 0 models",
    "Information",
  ]);
  assert.deepEqual(await texts(page, ".result-value"), [
    "ANTHROPIC_BASE_URL · ANTHROPIC_AUTH_TOKEN",
    "/home/u/.claude/settings.json",
    "/model",
    "Values were saved.",
  ]);
  assert.equal(await page.locator(".process-restart-notice").count(), 0);
  assert.equal(await page.locator("dialog[open]").count(), 0);
  await shot(page, "step3");
  await page.getByRole("button", { name: "Configure another tool" }).click();
  assert.equal(await page.locator(".panel-head h1").innerText(), "Choose a tool to connect");
  await page.close();
});

test("Codex without a test sends an empty model list; failed tests block the way on", async () => {
  const apply = held();
  const { page, calls } = await openPage(browser, {
    answers: {
      detect_tools: TOOLS,
      verify_endpoint: (args) => {
        if (args.apiKey === "bad") return { ok: false, status: 401, detail: "The key was refused", models: [] };
        throw "";
      },
      apply_setup: () => apply.promise,
    },
  });
  await page.locator(".tool-grid").getByText("CLI · 0.177.3").waitFor();
  await page.locator(".tool-card", { has: page.locator(".tool-name", { hasText: /^Codex$/ }) }).click();
  await page.getByRole("button", { name: "Next →" }).click();
  const next = page.getByRole("button", { name: "Next →" });
  await page.getByPlaceholder("https://gateway.example.com/v1").fill("https://gw.example.com");
  await page.locator("#api-key-input").fill("bad");
  await page.getByPlaceholder("Use the button above").fill("gpt-5");
  assert.equal(await next.isDisabled(), false);
  await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
  await page.locator(".verify-fail", { hasText: "The key was refused" }).waitFor();
  assert.equal(await next.isDisabled(), true);
  await page.locator("#api-key-input").fill("other");
  assert.equal(await page.locator(".verify-fail").count(), 0);
  await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
  await page.locator(".verify-fail", { hasText: "Could not test the connection. Try again in a moment." }).waitFor();
  // A text already shown keeps its language; the dictionary texts switch.
  await page.getByRole("button", { name: "한국어" }).click();
  await page.getByText("연결 정보를 입력할게요").waitFor();
  assert.equal(await page.locator(".verify-fail").innerText(), "Could not test the connection. Try again in a moment.");
  await page.getByRole("button", { name: "English" }).click();
  await page.locator("#api-key-input").fill("sk-codex");
  await page.locator(".codex-auth-option input").uncheck();
  await next.click();
  assert.equal(await page.locator(".summary-row", { hasText: "ChatGPT account login" }).locator(".summary-val").innerText(), "Disabled");
  await page.getByRole("button", { name: "Apply settings" }).click();
  await page.getByRole("button", { name: "Applying…" }).waitFor();
  apply.reject("");
  await page
    .locator("p.error", { hasText: "Could not apply the settings. Check the existing configuration and try again." })
    .waitFor();
  assert.equal(
    callsOf(calls, "apply_setup")[0].argsText,
    '{"input":{"tool":"codex","endpoint":"https://gw.example.com","apiKey":"sk-codex","model":"gpt-5","requiresOpenaiAuth":false,"modelIds":[]},"locale":"en"}',
  );
  await page.close();
});

const PROCS = [
  { program: "claude", name: "Claude Code", pid: 10, startedAt: 100, executable: "/bin/claude", isApp: false },
  { program: "claude", name: "Claude Code", pid: 11, startedAt: 101, executable: "/bin/claude", isApp: false },
  { program: "chatgpt", name: "ChatGPT", pid: 12, startedAt: 102, executable: "/opt/chatgpt", isApp: true },
];

// Saved settings fill the form; the page goes straight to apply.
async function applyWith(answers) {
  const opened = await openPage(browser, {
    answers: {
      detect_tools: TOOLS,
      load_saved_key: "sk-1234",
      load_settings: { tool: "claude", endpoint: "https://gw.example.com", model: "sonnet", models: {}, requiresOpenaiAuth: true, mcpTool: "claude", mcpEndpoint: "" },
      ...answers,
    },
  });
  const { page } = opened;
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("button", { name: "Apply settings" }).click();
  return opened;
}

test("process guard: the question, a failed close, the forced quit behind a confirmation", async () => {
  const stops = [];
  const { page, calls } = await applyWith({
      inspect_running_processes: PROCS,
      stop_running_processes: (args) => {
        stops.push(args);
        return args.force
          ? { remaining: [], errors: [], changed: false }
          : { remaining: [PROCS[0]], errors: ["Claude Code (PID 10)"], changed: false };
      },
      apply_setup: { env: null, config: null, claudeModelCount: null, catalog: null, notes: [] },
  });
  const dialog = page.locator("dialog.process-dialog");
  await dialog.getByText("Claude Code · 2 running").waitFor();
  assert.deepEqual(await texts(page, "dialog.process-dialog li"), ["Claude Code · 2 running", "ChatGPT · 1 running"]);
  assert.deepEqual(await texts(page, ".process-dialog-actions button"), ["Cancel", "Just apply", "Close and apply"]);
  for (let i = 0; i < 3; i++) await page.keyboard.press("Escape");
  // Escape chose cancel: the run is over, nothing applied.
  await dialog.waitFor({ state: "hidden" });
  assert.equal(callsOf(calls, "apply_setup").length, 0);
  assert.equal(await page.locator("p.error").count(), 0);

  await page.getByRole("button", { name: "Apply settings" }).click();
  await dialog.getByRole("button", { name: "Close and apply" }).click();
  await dialog.getByText("Some programs did not exit. Settings have not been changed.").waitFor();
  assert.equal(await dialog.locator("p.error span").innerText(), "Claude Code (PID 10)");
  assert.deepEqual(await texts(page, ".process-dialog-actions button"), ["Cancel", "Just apply", "Retry closing", "Force quit and apply"]);
  assert.deepEqual(stops[0], { tool: "claude", approved: PROCS, force: false });
  await shot(page, "process-dialog");
  // A double click on the force button only opens the confirmation, whose
  // button takes neither that double click nor a click right after it.
  await dialog.getByRole("button", { name: "Force quit and apply" }).dblclick();
  await dialog.getByText(/^Force quitting can lose/).waitFor();
  const confirm = dialog.getByRole("button", { name: "Accept data loss risk and force quit" });
  assert.equal(await confirm.isDisabled(), true);
  const box = await confirm.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForTimeout(1000);
  assert.equal(await confirm.isDisabled(), false, "it takes a click after a moment");
  assert.equal(stops.length, 1, "nothing forced");
  await shot(page, "process-dialog-force-confirm");
  await page.keyboard.press("Escape");
  // Escape left the confirmation only: the question is still open.
  await dialog.getByRole("button", { name: "Retry closing" }).waitFor();
  assert.equal(await dialog.evaluate((d) => d.open), true);
  await dialog.getByRole("button", { name: "Force quit and apply" }).click();
  await dialog.getByRole("button", { name: "Accept data loss risk and force quit" }).click();
  await page.getByText("Setup is complete 🎉").waitFor();
  assert.deepEqual(stops[1], { tool: "claude", approved: [PROCS[0]], force: true });
  assert.equal(await page.locator(".process-restart-notice").count(), 0);
  await page.close();
});

test("process guard: going on without closing shows the restart notice", async () => {
  const { page } = await applyWith({
      inspect_running_processes: () => {
        throw "Process list unavailable";
      },
      apply_setup: { env: null, config: null, claudeModelCount: null, catalog: null, notes: [] },
  });
  const dialog = page.locator("dialog.process-dialog");
  await dialog.getByText("Process list unavailable").waitFor();
  assert.equal(await dialog.locator("p.error").innerText(), "Could not inspect or close programs. Process list unavailable");
  assert.deepEqual(await texts(page, ".process-dialog-actions button"), ["Cancel", "Just apply", "Check again"]);
  await dialog.getByRole("button", { name: "Just apply" }).click();
  await page.getByText("Setup is complete 🎉").waitFor();
  assert.match(await page.locator(".process-restart-notice").innerText(), /^Settings were changed without closing/);
  await page.close();
});

test("restore: installed tools only, the success line, a refused restore", async () => {
  const detect = held();
  let fail = true;
  const restore = held();
  const { page, calls } = await openPage(browser, {
    answers: {
      detect_tools: () => detect.promise,
      restore_setup: () => {
        if (fail) throw "Settings lock unavailable";
        return restore.promise;
      },
    },
  });
  const answer = () => ({ env: { applied: ["OPENAI_API_KEY", "OPENAI_BASE_URL"], target: "user" }, config: { path: "/c", backup: null }, notes: [] });
  await page.getByRole("button", { name: "Restore official settings" }).click();
  const dialog = page.locator("dialog.restore-dialog:not(.process-dialog)");
  await dialog.getByText("Choose a tool to restore to official settings").waitFor();
  assert.equal(await dialog.locator(".restore-tool-option:disabled").count(), 3);
  assert.equal(await dialog.locator(".restore-dialog-empty").count(), 0);
  detect.resolve([TOOLS[1]]);
  await dialog.getByText("CLI · 0.177.3").waitFor();
  assert.equal(await dialog.locator(".restore-tool-option:disabled").count(), 2);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "hidden" });
  await page.getByRole("button", { name: "Restore official settings" }).click();
  await dialog.getByRole("radio", { name: /Codex/ }).click();
  await shot(page, "restore-dialog");
  await dialog.locator(".restore-dialog-actions .btn-danger").click();
  await dialog.getByText("Restore failed: Settings lock unavailable").waitFor();
  assert.equal(await dialog.evaluate((d) => d.open), true);
  assert.equal(callsOf(calls, "restore_setup")[0].argsText, '{"tool":"codex","locale":"en"}');
  fail = false;
  await dialog.locator(".restore-dialog-actions .btn-danger").click();
  await dialog.getByRole("button", { name: "Restoring…" }).waitFor();
  // Nothing closes either dialog while the restore runs.
  for (let i = 0; i < 3; i++) await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  assert.equal(await dialog.evaluate((d) => d.open), true);
  // The busy state shows in the restore dialog itself, not in a second dialog over it.
  assert.equal(await page.locator("dialog.process-dialog").evaluate((d) => d.open), false);
  assert.equal(await dialog.getAttribute("aria-busy"), "true");
  assert.equal(await dialog.locator(".restore-dialog-actions .spinner").isVisible(), true);
  await dialog.evaluate((d) => Promise.all(d.getAnimations().map((a) => a.finished)));
  await shot(page, "restore-dialog-busy");
  assert.equal(await dialog.locator(".restore-tool-option:disabled").count(), 3);
  restore.resolve(answer());
  await dialog.waitFor({ state: "hidden" });
  assert.equal(
    await page.locator(".restore-message").innerText(),
    "Codex: Restored. (Removed environment variables: OPENAI_API_KEY, OPENAI_BASE_URL · Switched to official settings)",
  );
  await page.locator(".tool-card", { hasText: "Connect MCP Server" }).click();
  assert.equal(await page.locator(".restore-message").count(), 0);
  await page.close();
});

test("restore: the guard asks over the restore dialog, which stays open beneath", async () => {
  let running = [PROCS[2]];
  const { page } = await openPage(browser, {
    answers: {
      detect_tools: [TOOLS[1]],
      inspect_running_processes: () => running,
      restore_setup: { env: null, config: { path: "/c", backup: null }, notes: [] },
    },
  });
  await page.getByRole("button", { name: "Restore official settings" }).click();
  const restore = page.locator("dialog.restore-dialog");
  const guard = page.locator("dialog.process-dialog");
  await restore.locator(".restore-tool-option", { hasText: "Codex" }).click();
  await restore.locator(".restore-dialog-actions .btn-danger").click();
  await guard.getByText("ChatGPT · 1 running").waitFor();
  assert.deepEqual(await texts(page, "dialog.process-dialog li"), ["ChatGPT · 1 running"]);
  assert.equal(await guard.evaluate((d) => d.querySelector("ul.process-list") !== null), true);
  // The heading takes the focus without a ring; both dialogs' headings look alike.
  const headings = await page.evaluate(() =>
    ["#process-dialog-title", "#restore-dialog-title"].map((id) => {
      const h = getComputedStyle(document.querySelector(id));
      return [h.fontSize, h.fontWeight, h.outlineStyle];
    }));
  assert.equal(await page.evaluate(() => document.activeElement.id), "process-dialog-title");
  assert.deepEqual(headings, [["19px", "700", "none"], ["19px", "700", "none"]]);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 250))); // the opening animation
  await shot(page, "process-dialog-over-restore");
  await guard.getByRole("button", { name: "Cancel" }).click();
  await guard.waitFor({ state: "hidden" });
  assert.equal(await restore.evaluate((d) => d.open), true);
  assert.equal(await restore.locator(".restore-dialog-error").count(), 0);
  running = [];
  await restore.locator(".restore-dialog-actions .btn-danger").click();
  await restore.waitFor({ state: "hidden" });
  assert.equal(await page.locator(".restore-message").innerText(), "Codex: Restored. (Switched to official settings)");
  await page.close();
});

test("the connection form keeps its place while a test runs", async () => {
  const verify = held();
  const { page } = await openPage(browser, {
    answers: { detect_tools: TOOLS, load_saved_key: "sk-1234", verify_endpoint: () => verify.promise },
  });
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByPlaceholder("https://gateway.example.com/v1").fill("https://gw.example.com");
  const layout = () =>
    page.evaluate(() =>
      [".verify-row .btn", ".form > .field:last-of-type", ".form"].map((sel) => {
        const r = document.querySelector(sel).getBoundingClientRect();
        return [sel, r.top, r.width, r.height];
      }));
  const before = await layout();
  await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
  await page.getByRole("button", { name: "Testing…" }).waitFor();
  assert.deepEqual(await layout(), before);
  verify.resolve({ ok: true, status: 200, detail: "Connected", models: [] });
  await page.getByText("✓ Connected").waitFor();
  await page.close();
});

// Each card of a group: its name, whether it is checked, its tab index, and
// whether it has the focus.
const cardStates = (page, group) =>
  page.locator(`${group} [role=radio]`).evaluateAll((cards) =>
    cards.map((c) => [c.querySelector(".tool-name").innerText, c.getAttribute("aria-checked"), c.tabIndex, c === document.activeElement]),
  );
const focusedName = (page) => page.evaluate(() => document.activeElement.querySelector(".tool-name")?.innerText ?? document.activeElement.tagName);

test("the tool cards are one radio group: one tab stop, the arrow keys move the choice", async () => {
  const { page } = await openPage(browser, { answers: { detect_tools: TOOLS } });
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  assert.equal(await page.locator(".tool-grid").getAttribute("role"), "radiogroup");
  assert.deepEqual(await cardStates(page, ".tool-grid"), [
    ["Claude Code", "true", 0, false],
    ["Codex", "false", -1, false],
    ["OpenCode", "false", -1, false],
    ["Connect MCP Server", "false", -1, false],
  ]);
  // Tab from the page's start, past the stepper's one enabled step, lands on the chosen card.
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.className), "step active");
  await page.keyboard.press("Tab");
  assert.equal(await focusedName(page), "Claude Code");
  for (const [key, name] of [
    ["ArrowRight", "Codex"],
    ["ArrowDown", "OpenCode"],
    ["ArrowDown", "Connect MCP Server"],
    ["ArrowRight", "Claude Code"], // round the end
    ["ArrowLeft", "Connect MCP Server"],
    ["ArrowUp", "OpenCode"],
  ]) {
    await page.keyboard.press(key);
    const states = await cardStates(page, ".tool-grid");
    const [chosen] = states.filter(([, checked]) => checked === "true");
    assert.deepEqual(chosen, [name, "true", 0, true], `${key} to ${name}`);
    assert.equal(states.filter(([, , tab]) => tab === 0).length, 1, "one tab stop");
  }
  // The MCP flow follows its card, the tool flow the tool cards.
  await page.keyboard.press("ArrowDown");
  await page.locator(".actions .btn-danger").waitFor({ state: "detached" });
  await page.keyboard.press("ArrowUp");
  await page.locator(".actions .btn-danger").waitFor();
  await page.keyboard.press("Tab");
  assert.notEqual(await page.evaluate(() => document.activeElement.getAttribute("role")), "radio", "Tab leaves the group");
  await page.close();
});

test("MCP clients: a disabled card never looks chosen, the arrow keys pass it by", async () => {
  const appOnly = { id: "codex", installed: true, version: "0.1.0", path: null, cliInstalled: false, appInstalled: true, appPath: "/opt/codex" };
  const missing = { ...TOOLS[0], installed: false, cliInstalled: false, version: null, path: null };
  for (const [what, tools, expected] of [
    ["no CLI for MCP", [missing, appOnly, TOOLS[2]], [["Claude Code", "false", -1, false], ["Codex", "false", -1, false]]],
    ["only Codex's CLI", [missing, TOOLS[1], TOOLS[2]], [["Claude Code", "false", -1, false], ["Codex", "true", 0, false]]],
  ]) {
    const { page } = await openPage(browser, { answers: { detect_tools: tools } });
    await page.locator(".tool-grid .install-link").first().waitFor();
    await page.locator(".tool-card", { hasText: "Connect MCP Server" }).click();
    await page.getByRole("button", { name: "Next →" }).click();
    await page.locator(".mcp-client-grid").waitFor();
    assert.deepEqual(await cardStates(page, ".mcp-client-grid"), expected, what);
    assert.equal(await page.locator(".mcp-client-grid .tool-card.selected").count(), expected.filter(([, c]) => c === "true").length, what);
    const claude = page.locator(".mcp-client-grid .tool-card", { hasText: "Claude Code" });
    assert.equal(await claude.getAttribute("aria-disabled"), "true", what);
    // Drawn as disabled: the subtle background and no ring, not the chosen card's border.
    const look = await claude.evaluate((c) => {
      const s = getComputedStyle(c);
      return { background: s.backgroundColor, shadow: s.boxShadow, border: s.borderTopColor };
    });
    assert.deepEqual(look, { background: "rgb(246, 247, 251)", shadow: "none", border: "rgb(228, 231, 236)" }, what);
    if (expected[1][1] === "true") {
      await page.locator(".mcp-client-grid .tool-card.selected").focus();
      for (const key of ["ArrowRight", "ArrowLeft"]) {
        await page.keyboard.press(key);
        assert.deepEqual((await cardStates(page, ".mcp-client-grid"))[1], ["Codex", "true", 0, true], `${what}: ${key}`);
      }
    } else {
      await shot(page, "mcp-step1-no-cli");
    }
    await page.close();
  }
});

test("the model list box looks like the other inputs", async () => {
  const { page } = await openPage(browser, {
    answers: { detect_tools: TOOLS, verify_endpoint: { ok: true, status: 200, detail: "Connected", models: ["alpha", "beta"] } },
  });
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByPlaceholder("https://gateway.example.com/v1").fill("https://gw.example.com");
  await page.locator("#api-key-input").fill("sk-abcdef9876");
  await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
  await page.locator("select").waitFor();
  const look = (selector) =>
    page.locator(selector).evaluate((el) => {
      const s = getComputedStyle(el);
      const keys = ["backgroundColor", "borderTopColor", "borderTopWidth", "borderBottomWidth", "borderTopLeftRadius",
        "color", "fontSize", "fontFamily", "paddingTop", "paddingLeft"];
      return { ...Object.fromEntries(keys.map((k) => [k, s[k]])), height: el.getBoundingClientRect().height, appearance: s.appearance };
    });
  const endpoint = await look("input[placeholder='https://gateway.example.com/v1']");
  const models = await look("select");
  assert.deepEqual(models, { ...endpoint, appearance: "none" });
  assert.equal(endpoint.backgroundColor, "rgb(255, 255, 255)");
  await shot(page, "step1-model-list");
  await page.close();
});

test("MCP: automatic client, replacement confirmed, the error codes' texts, the result cards", async () => {
  const slow = held();
  const inspect = { installed: true, client: "codex", normalizedUrl: "https://tessary.example.com/mcp", state: "different", existingUrl: "https://old.example.com/mcp" };
  const { page, calls } = await openPage(browser, {
    locale: "ko",
    answers: {
      detect_tools: [TOOLS[0], TOOLS[1], TOOLS[2]].map((r) => (r.id === "claude" ? { ...r, installed: false, cliInstalled: false } : r)),
      inspect_mcp_connection: (args) => {
        if (args.endpoint === "bad/path") throw "MCP_URL_PATH_NOT_ALLOWED";
        if (args.endpoint === "slow.example.com") return slow.promise;
        return inspect;
      },
      connect_mcp: { status: "replaced", url: "https://tessary.example.com/mcp", scope: "whatever", notes: ["값을 저장하지 못했습니다."] },
    },
  });
  await page.locator(".tool-card", { hasText: "MCP 서버 연결" }).click();
  await page.getByText("설치됨").first().waitFor({ state: "detached" }).catch(() => {});
  await page.getByRole("button", { name: "다음 →" }).click();
  await page.locator(".mcp-client-grid").waitFor();
  assert.equal(await page.locator(".mcp-client-grid .tool-card.selected .tool-name").innerText(), "Codex");
  assert.equal(await page.locator(".mcp-client-grid .tool-card.disabled .tool-name").innerText(), "Claude Code");
  const next = page.getByRole("button", { name: "다음 →" });
  const domain = page.getByPlaceholder("tessary.dalvoren.kr");
  await domain.fill("   ");
  assert.equal(await next.isDisabled(), true);
  await domain.fill("bad/path");
  await next.click();
  await page.locator("p.error", { hasText: "루트 도메인 또는 /mcp 주소만 입력해 주세요." }).waitFor();
  await shot(page, "mcp-step1");
  // An answer for a domain the user has since changed is dropped.
  await domain.fill("slow.example.com");
  await next.click();
  await page.getByRole("button", { name: "기존 연결 확인 중…" }).waitFor();
  await domain.fill("other.example.com");
  slow.resolve({ ...inspect, normalizedUrl: "https://slow.example.com/mcp" });
  await next.waitFor();
  await page.waitForTimeout(100);
  assert.equal(await page.locator(".panel-head h1").innerText(), "MCP 클라이언트를 선택하세요");
  await domain.fill("  tessary.example.com ");
  await next.click();
  await page.getByText("이 MCP 연결을 적용할까요?").waitFor();
  assert.deepEqual(callsOf(calls, "inspect_mcp_connection").at(-1).args, { client: "codex", endpoint: "tessary.example.com" });
  assert.match(await page.locator(".mcp-warning").innerText(), /https:\/\/old\.example\.com\/mcp$/);
  await shot(page, "mcp-step2");
  const dialogs = [];
  page.once("dialog", (d) => {
    dialogs.push(d.message());
    d.dismiss();
  });
  await page.getByRole("button", { name: "MCP 연결" }).click();
  await page.waitForTimeout(200);
  assert.equal(dialogs[0], "기존 tessary MCP 연결을 교체할까요?\n\n기존: https://old.example.com/mcp\n새 연결: https://tessary.example.com/mcp");
  assert.equal(callsOf(calls, "connect_mcp").length, 0);
  assert.equal(callsOf(calls, "inspect_running_processes").length, 0);
  page.once("dialog", (d) => d.accept());
  await page.getByRole("button", { name: "MCP 연결" }).click();
  await page.getByText("MCP 연결이 완료되었어요 🎉").waitFor();
  assert.equal(
    callsOf(calls, "connect_mcp")[0].argsText,
    '{"input":{"client":"codex","endpoint":"https://tessary.example.com/mcp","replaceExisting":true},"locale":"ko"}',
  );
  assert.deepEqual(await texts(page, ".result-value"), ["https://tessary.example.com/mcp", "Codex 사용자 전역 설정", "값을 저장하지 못했습니다."]);
  assert.equal(await page.locator(".result-sub").innerText(), "기존 연결을 새 URL로 교체했습니다.");
  await shot(page, "mcp-step3");
  await page.close();
});

// The page areas the window gives: its default and its smallest size, and
// both less a title bar and frame of 40 px, where the window size counts them.
const PAGE_AREAS = [
  [880, 740],
  [864, 700],
  [720, 560],
  [704, 520],
];

// Checks one step at every page area, then leaves it scrolled to the bottom
// so that the next step shows whether it starts at its top.
async function checkStep(page, name) {
  let first = true;
  for (const [width, height] of PAGE_AREAS) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const problems = await page.evaluate(stepLayout, { fromTop: first, someButton: true, wholeSummary: true });
    first = false;
    assert.deepEqual(problems, [], `${name} at ${width}×${height}`);
  }
  await page.setViewportSize({ width: PAGE_AREAS[0][0], height: PAGE_AREAS[0][1] });
  await page.evaluate(() => {
    document.querySelector(".content-scroll").scrollTop = 1e6;
  });
}

const MODELS = Array.from({ length: 40 }, (_, i) => `vendor/gpt-5.${i}-codex-long-model-name`);
const VERIFIED = { ok: true, status: 200, detail: "Connected to the gateway", models: MODELS };
const APPLIED = {
  env: null,
  config: { path: "/home/u/.codex/config.toml", backup: "/home/u/.codex/config.toml.tessary.bak" },
  claudeModelCount: 40,
  catalog: { path: "/home/u/.codex/tessary-models.json", backup: null, modelCount: 40, defaultContextCount: 2 },
  notes: ["Restart the tool to use the new settings."],
};

test("the actions row in view on every step of both flows, each step from its top", async () => {
  const { page } = await openPage(browser, {
    answers: {
      detect_tools: TOOLS.map((r) => ({ ...r, installed: true, cliInstalled: true })),
      verify_endpoint: VERIFIED,
      apply_setup: APPLIED,
      inspect_mcp_connection: { installed: true, client: "claude", normalizedUrl: "https://tessary.example.com/mcp", state: "different", existingUrl: "https://old.example.com/mcp" },
      connect_mcp: { status: "replaced", url: "https://tessary.example.com/mcp", scope: "user", notes: ["Values were not saved."] },
    },
  });
  page.on("dialog", (d) => d.accept());
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  for (const tool of ["Claude Code", "Codex", "OpenCode"]) {
    await page.locator(".tool-card", { has: page.locator(".tool-name", { hasText: new RegExp(`^${tool}$`) }) }).click();
    await checkStep(page, `${tool} 0`);
    await page.getByRole("button", { name: "Next →" }).click();
    await page.getByPlaceholder("https://gateway.example.com/v1").fill("https://gw.example.com");
    await page.locator("#api-key-input").fill("sk-abcdef9876");
    await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
    await page.getByText("✓ Connected to the gateway").waitFor();
    await checkStep(page, `${tool} 1`);
    await page.getByRole("button", { name: "Next →" }).click();
    await checkStep(page, `${tool} 2`);
    await page.getByRole("button", { name: "Apply settings" }).click();
    await page.getByText("Setup is complete 🎉").waitFor();
    // An answer without an environment (Linux has no registry) shows no such row.
    assert.equal(await page.locator(".result-label", { hasText: "Environment variables" }).count(), 0);
    await checkStep(page, `${tool} 3`);
    await page.getByRole("button", { name: "Configure another tool" }).click();
  }
  await page.locator(".tool-card", { hasText: "Connect MCP Server" }).click();
  await checkStep(page, "MCP 0");
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByPlaceholder("tessary.dalvoren.kr").fill("tessary.example.com");
  await checkStep(page, "MCP 1");
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByText("Apply this MCP connection?").waitFor();
  await checkStep(page, "MCP 2");
  await page.getByRole("button", { name: "Connect MCP" }).click();
  await page.getByText("MCP connection is complete 🎉").waitFor();
  await checkStep(page, "MCP 3");
  await page.getByRole("button", { name: "Configure another tool" }).click();
  await checkStep(page, "MCP 0 again");
  await page.getByRole("button", { name: "Next →" }).click();
  await checkStep(page, "MCP 1 again");
  await page.setViewportSize({ width: 704, height: 520 });
  await shot(page, "mcp-step1-smallest");
  await page.close();
});

test("while a flow's command runs the stepper stays put; the check's answer lands in its own flow", async () => {
  const check = held();
  const apply = held();
  const { page } = await openPage(browser, {
    answers: {
      detect_tools: TOOLS,
      load_saved_key: "sk-1234",
      load_settings: { tool: "claude", endpoint: "https://gw.example.com", model: "sonnet", models: {}, requiresOpenaiAuth: true, mcpTool: "claude", mcpEndpoint: "tessary.example.com" },
      inspect_mcp_connection: () => check.promise,
      apply_setup: () => apply.promise,
    },
  });
  const steps = page.locator(".stepper .step");
  const heading = page.locator(".panel-head h1");
  await page.locator(".tool-grid").getByText("CLI · 2.1.300").waitFor();
  await page.locator(".tool-card", { hasText: "Connect MCP Server" }).click();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("button", { name: "Checking existing connection…" }).waitFor();
  assert.deepEqual(await steps.evaluateAll((b) => b.map((x) => x.disabled)), [true, true, true, true]);
  await steps.first().click({ force: true });
  assert.equal(await heading.innerText(), "Choose an MCP client");
  check.resolve({ installed: true, client: "claude", normalizedUrl: "https://tessary.example.com/mcp", state: "absent", existingUrl: "" });
  await page.getByText("Apply this MCP connection?").waitFor();
  assert.deepEqual(await texts(page, ".summary-val"), ["Claude Code", "https://tessary.example.com/mcp", "Claude user scope · all projects"]);
  assert.deepEqual(await steps.evaluateAll((b) => b.map((x) => x.disabled)), [false, false, false, true]);

  // The gateway flow's apply locks it the same way until it has answered.
  await steps.first().click();
  await page.locator(".tool-card", { has: page.locator(".tool-name", { hasText: /^Claude Code$/ }) }).click();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("button", { name: "Next →" }).click();
  await page.getByRole("button", { name: "Apply settings" }).click();
  await page.getByRole("button", { name: "Applying…" }).waitFor();
  assert.deepEqual(await steps.evaluateAll((b) => b.map((x) => x.disabled)), [true, true, true, true]);
  apply.reject("Settings lock unavailable");
  await page.locator("p.error", { hasText: "Settings lock unavailable" }).waitFor();
  assert.deepEqual(await steps.evaluateAll((b) => b.map((x) => x.disabled)), [false, false, false, true]);
  await page.close();
});

test("footer: language switch, home page, update notice from the manifest", async () => {
  const { page, opened, languages } = await openPage(browser, {
    manifest: { status: 200, contentType: "application/json", body: JSON.stringify({ latestVersion: " 0.5.0 ", downloadUrl: "https://example.com/download" }) },
  });
  await page.locator(".update-link").waitFor();
  assert.equal(await page.locator(".update-link").innerText(), "New version v0.5.0");
  assert.equal(await page.locator(".app-version").innerText(), `Version ${PAGE_VERSION}`);
  await page.locator(".update-link").click();
  await page.locator(".homepage-link").click();
  await page.getByRole("button", { name: "한국어" }).click();
  await page.getByText("연결할 도구를 골라주세요").waitFor();
  assert.equal(await page.getByRole("button", { name: "한국어" }).getAttribute("aria-pressed"), "true");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "ko");
  // The shell heard the start language once, then the new one (the bridge
  // sent it before the page could answer the evaluate above).
  assert.deepEqual(languages, ["en", "ko"]);
  assert.deepEqual(opened, ["https://example.com/download", "https://tessary.dalvoren.kr/"]);
  await shot(page, "footer-update");
  await page.close();

  const older = await openPage(browser, {
    manifest: { status: 200, contentType: "application/json", body: JSON.stringify({ latestVersion: "0.4.9", downloadUrl: "https://example.com/d" }) },
  });
  await older.page.locator(".app-version").waitFor();
  await older.page.waitForTimeout(300);
  assert.equal(await older.page.locator(".update-link").count(), 0);
  await older.page.close();
});

// The platform fonts Chromium drew each element's own text with.
async function fontsOf(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("DOM.enable");
  await cdp.send("CSS.enable");
  const { root } = await cdp.send("DOM.getDocument", { depth: -1 });
  const { nodeIds } = await cdp.send("DOM.querySelectorAll", { nodeId: root.nodeId, selector });
  const found = [];
  for (const nodeId of nodeIds) {
    const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
    const { outerHTML } = await cdp.send("DOM.getOuterHTML", { nodeId });
    found.push({ element: outerHTML.slice(0, 80), fonts });
  }
  await cdp.detach();
  return found;
}

test("without the web font: bold text in a bold face of one family, arrows not the Korean fonts' thin ones", async () => {
  for (const locale of ["ko", "en"]) {
    const { page } = await openPage(browser, { locale, answers: { detect_tools: TOOLS } });
    await page.locator(".tool-grid .badge-ok").first().waitFor();
    // Elements with bold text of their own (the harness has no network: the
    // web font never loads).
    await page.evaluate(() => {
      for (const e of document.querySelectorAll(".app *")) {
        const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && /\p{L}/u.test(n.data));
        if (own && Number(getComputedStyle(e).fontWeight) >= 600 && e.checkVisibility()) e.dataset.bold = "";
      }
    });
    const bold = await fontsOf(page, "[data-bold]");
    assert.ok(bold.length >= 8, `${locale}: bold text on the page (${bold.length})`);
    const notBold = bold.filter(({ fonts }) => fonts.some((f) => !/bold/i.test(f.postScriptName)));
    assert.deepEqual(notBold, [], `${locale}: bold text drawn with a regular face`);
    const mixed = bold.filter(({ fonts }) => new Set(fonts.map((f) => f.familyName).filter((f) => !/dejavu/i.test(f))).size > 1);
    assert.deepEqual(mixed, [], `${locale}: one label in two families`);
    const [link] = await fontsOf(page, ".homepage-link");
    const arrowFont = link.fonts.find((f) => f.glyphCount === 1);
    assert.match(arrowFont?.familyName ?? "", /dejavu/i, `${locale}: the arrow's font: ${JSON.stringify(link.fonts)}`);
    await page.close();
  }
});

// Per language: the texts the waits below click through.
const WAIT_TEXTS = {
  en: { next: "Next →", test: "Test connection · Fetch models", apply: "Apply settings", stop: "Close and apply", another: "Configure another tool", connect: "Connect MCP", mcp: "Connect MCP Server", restore: "Restore official settings" },
  ko: { next: "다음 →", test: "연결 테스트 · 모델 목록 가져오기", apply: "설정 적용", stop: "종료 후 적용", another: "다른 도구 설정하기", connect: "MCP 연결", mcp: "MCP 서버 연결", restore: "오피셜 설정으로 복원" },
};

// A spinner that turns, in `scope`, outside the hidden half of a busy label.
async function spinning(page, scope, what) {
  await page.waitForFunction((scope) => [...document.querySelectorAll(`${scope} .spinner`)].some((s) =>
    !s.closest(".busy-label-off") && s.checkVisibility() && s.getAnimations().some((a) => a.playState === "running")), scope);
  await shot(page, `wait-${what}`);
}

test("every long wait shows a turning spinner: the test, the process stop, the apply, the MCP check and registration, the restore", async () => {
  for (const locale of ["en", "ko"]) {
    const t = WAIT_TEXTS[locale];
    const waits = Object.fromEntries(["verify", "stop", "apply", "inspect", "connect", "restore"].map((k) => [k, held()]));
    const { page } = await openPage(browser, {
      locale,
      answers: {
        detect_tools: TOOLS,
        load_saved_key: "sk-1234",
        load_settings: { tool: "claude", endpoint: "https://gw.example.com", model: "sonnet", models: {}, requiresOpenaiAuth: true, mcpTool: "claude", mcpEndpoint: "tessary.example.com" },
        verify_endpoint: () => waits.verify.promise,
        inspect_running_processes: (args) => (args.tool === "claude" && !waits.stop.done ? [PROCS[0]] : []),
        stop_running_processes: () => waits.stop.promise,
        apply_setup: () => waits.apply.promise,
        inspect_mcp_connection: () => waits.inspect.promise,
        connect_mcp: () => waits.connect.promise,
        restore_setup: () => waits.restore.promise,
      },
    });
    await page.locator(".tool-grid .badge-ok").first().waitFor();
    await page.getByRole("button", { name: t.next }).click();
    await page.getByRole("button", { name: t.test }).click();
    await spinning(page, ".verify-row", `verify-${locale}`);
    waits.verify.resolve({ ok: true, status: 200, detail: "Connected", models: ["sonnet"] });
    await page.getByRole("button", { name: t.next }).click();
    await page.getByRole("button", { name: t.apply }).click();
    await page.getByRole("button", { name: t.stop }).click();
    await spinning(page, "dialog.process-dialog[open]", `stop-${locale}`);
    waits.stop.done = true;
    waits.stop.resolve({ remaining: [], errors: [], changed: false });
    await spinning(page, "dialog.process-dialog[open]", `apply-${locale}`);
    waits.apply.resolve({ env: null, config: null, claudeModelCount: null, catalog: null, notes: [] });
    await page.getByRole("button", { name: t.another }).click();
    await page.locator(".tool-card", { hasText: t.mcp }).click();
    await page.getByRole("button", { name: t.next }).click();
    await page.getByRole("button", { name: t.next }).click();
    await spinning(page, ".actions", `mcp-check-${locale}`);
    waits.inspect.resolve({ installed: true, client: "claude", normalizedUrl: "https://tessary.example.com/mcp", state: "absent", existingUrl: "" });
    await page.getByRole("button", { name: t.connect }).click();
    await spinning(page, "dialog.process-dialog[open]", `mcp-connect-${locale}`);
    waits.connect.resolve({ status: "added", url: "https://tessary.example.com/mcp", scope: "user", notes: [] });
    await page.getByRole("button", { name: t.another }).click();
    await page.locator(".tool-card").first().click();
    await page.locator(".actions .btn-danger").click();
    await page.locator(".restore-tool-option").first().click();
    await page.locator(".restore-dialog-actions .btn-danger").click();
    await spinning(page, "dialog.restore-dialog[open]", `restore-${locale}`);
    waits.restore.resolve({ env: null, config: null, notes: [] });
    await page.locator("dialog.restore-dialog").waitFor({ state: "hidden" });
    await page.close();
  }
});
