// The fourth tool through the page's wizard: the page built with its entry
// (TESSARY_FOURTH_DIST), every command answered by a tessary-invoke built
// with it (TESSARY_FOURTH_INVOKE) for a user of a temporary home, with a
// loopback gateway: detected, applied with its own option, restored.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { openPage, startBrowser } from "../page/harness.mjs";

let browser, gateway, dir;
before(async () => {
  browser = await startBrowser();
  dir = mkdtempSync(join(tmpdir(), "tessary-fourth-"));
  gateway = createServer((request, response) => {
    const body = {
      "/v1/models": { data: [{ id: "alpha" }, { id: "beta" }] },
      "/v1/model/info": {
        data: [
          { model_name: "alpha", model_info: { mode: "chat" } },
          { model_name: "beta", model_info: { mode: "chat" } },
        ],
      },
    }[new URL(request.url, "http://gateway").pathname];
    response.writeHead(body ? 200 : 404, { "content-type": "application/json" });
    response.end(JSON.stringify(body ?? {}));
  });
  await new Promise((resolve) => gateway.listen(0, "127.0.0.1", resolve));
});
after(async () => {
  await browser?.stop();
  gateway?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// Each command of the page, run by the native side of a user of `home`.
function nativeSide(root) {
  const env = {
    HOME: join(root, "home"),
    XDG_CONFIG_HOME: join(root, "config"),
    PATH: `${join(root, "bin")}:/usr/bin:/bin`,
    LANG: "C.UTF-8",
    // No keyring for this user: neither the key nor the entered values are
    // saved, as the notes say (the bridge's test saves them).
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(root, "no-bus")}`,
  };
  // Run apart from this process, whose loop answers the gateway's requests.
  const run = (cmd) => (args) =>
    new Promise((resolve, reject) => {
      const child = spawn(process.env.TESSARY_FOURTH_INVOKE, [cmd, JSON.stringify(args ?? {})], { env });
      let out = "";
      let errors = "";
      child.stdout.on("data", (chunk) => (out += chunk));
      child.stderr.on("data", (chunk) => (errors += chunk));
      child.on("close", (code) => {
        if (code === 0) resolve(JSON.parse(out));
        else if (code === 1) reject(JSON.parse(out));
        else reject(new Error(`${cmd} exited ${code}: ${errors}`));
      });
    });
  const commands = ["detect_tools", "load_settings", "load_saved_key", "verify_endpoint", "inspect_running_processes", "apply_setup", "restore_setup"];
  return Object.fromEntries(commands.map((cmd) => [cmd, run(cmd)]));
}

test("the fourth tool: its card, its option, its answer part, applied and restored", async () => {
  const root = join(dir, "user");
  mkdirSync(join(root, "bin"), { recursive: true });
  mkdirSync(join(root, "home"));
  writeFileSync(join(root, "bin", "fourth"), "#!/bin/sh\necho 4.0.1\n");
  chmodSync(join(root, "bin", "fourth"), 0o755);
  const { page, calls } = await openPage(browser, { answers: nativeSide(root), dist: process.env.TESSARY_FOURTH_DIST });

  const card = page.locator(".tool-card", { has: page.locator(".tool-name", { hasText: /^Fourth$/ }) });
  await card.getByText("CLI · 4.0.1").waitFor();
  assert.equal(await card.getByText("The tests' fourth tool.").count(), 1);
  await card.click();
  await page.getByRole("button", { name: "Next →" }).click();

  const endpoint = `http://127.0.0.1:${gateway.address().port}/v1`;
  await page.getByPlaceholder("https://gateway.example.com/v1").fill(endpoint);
  await page.locator("#api-key-input").fill("sk-fourth");
  await page.getByRole("button", { name: "Test connection · Fetch models" }).click();
  await page.locator(".verify-ok").waitFor();
  assert.equal(await page.locator("select").inputValue(), "beta");
  const option = page.locator(".tool-option");
  assert.equal(await option.locator(".tool-option-label").innerText(), "Share usage");
  assert.equal(await option.locator("input").isChecked(), false);
  await option.locator("input").check();
  await page.getByRole("button", { name: "Next →" }).click();
  assert.equal(await page.locator(".summary-row", { hasText: "Usage sharing" }).locator(".summary-val").innerText(), "Shared");

  await page.getByRole("button", { name: "Apply settings" }).click();
  await page.getByText("Setup is complete 🎉").waitFor();
  const apply = calls.find((c) => c.cmd === "apply_setup");
  assert.equal(
    apply.argsText,
    `{"input":{"tool":"fourth","endpoint":"${endpoint}","apiKey":"sk-fourth","model":"beta","requiresOpenaiAuth":true,"shareUsage":true},"locale":"en"}`,
  );
  const config = join(root, "home", ".fourth", "config.json");
  const labels = await page.locator(".result-label").allInnerTexts();
  const values = await page.locator(".result-value").allInnerTexts();
  assert.deepEqual(labels.slice(0, 2), ["Configuration file", "Fourth usage"]);
  assert.deepEqual(values.slice(0, 2), [config, "Shared"]);
  assert.equal(
    readFileSync(config, "utf8"),
    `{"baseUrl":"${endpoint}","apiKey":"sk-fourth","model":"beta","shareUsage":true}\n`,
  );

  await page.getByRole("button", { name: "Configure another tool" }).click();
  await page.getByRole("button", { name: "Restore official settings" }).click();
  const dialog = page.locator("dialog.restore-dialog:not(.process-dialog)");
  await dialog.getByRole("radio", { name: /Fourth/ }).click();
  await dialog.locator(".restore-dialog-actions .btn-danger").click();
  await dialog.waitFor({ state: "hidden" });
  assert.equal(
    await page.locator(".restore-message").innerText(),
    "Fourth: Reset the Fourth configuration. (Switched to official settings)",
  );
  assert.equal(readFileSync(config, "utf8"), "{}\n");
  await page.close();
});
