// The real tessary-tool under Xvfb, driven through WebKitWebDriver: the
// window, the page language across restarts, the bridge, the link opener and
// the navigation rules. Leaves screenshots in build/artifacts/, and the
// screen of a test that failed in build/artifacts/failed/.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createNetServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test as nodeTest } from "node:test";

import { stepLayout } from "../../support/step_layout.mjs";
import { endProcess, run, Session, sleep, startDriver, startXvfb, waitFor } from "./webdriver.mjs";

const buildDir = process.env.TESSARY_BUILD_DIR || "build";
const app = join(buildDir, "tessary-tool");
const artifacts = join(buildDir, "artifacts");

// A test that, when it fails, leaves the screen as it was when its app
// ended in build/artifacts/failed.
function test(name, fn) {
  return nodeTest(name, async (t) => {
    Session.lastScreen = null;
    try {
      await fn(t);
    } catch (e) {
      if (Session.lastScreen) {
        mkdirSync(join(artifacts, "failed"), { recursive: true });
        const file = join(artifacts, "failed", `shell_e2e-${name.replace(/[^\p{L}\p{N}]+/gu, "-").slice(0, 80)}.png`);
        writeFileSync(file, Session.lastScreen);
        t.diagnostic(`the screen when it failed: ${file}`);
      }
      throw e;
    }
  });
}
const KO_TITLE = "Tessary 코딩도구 설정";
const EN_TITLE = "Tessary Coding Tool Setup";

let xvfb, driver, home, env, opened, gateway;

// Stand-ins for the three tools on PATH: each tells its version, and an MCP
// registration succeeds without touching anything.
function fakeTools(root) {
  const bin = join(root, "bin");
  mkdirSync(bin);
  const versions = { claude: "2.1.300 (Claude Code)", codex: "codex-cli 0.177.3", opencode: "1.2.3" };
  for (const [name, version] of Object.entries(versions)) {
    writeFileSync(join(bin, name), `#!/bin/sh\nif [ "$1" = "--version" ]; then echo '${version}'; fi\nexit 0\n`);
    chmodSync(join(bin, name), 0o755);
  }
  return bin;
}

// A gateway on loopback: a long list of chat models, as a real one may have.
const GATEWAY_MODELS = Array.from({ length: 24 }, (_, i) => `vendor/gpt-5.${i}-codex`).concat(["claude-sonnet-4-5"]);
async function startGateway() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    let body = null;
    if (path === "/v1/models") body = { data: GATEWAY_MODELS.map((id) => ({ id })) };
    if (path === "/v1/model/info") {
      body = { data: GATEWAY_MODELS.map((id) => ({ model_name: id, model_info: { mode: "chat", max_input_tokens: 200000 } })) };
    }
    res.writeHead(body ? 200 : 404, { "content-type": "application/json" });
    res.end(JSON.stringify(body ?? {}));
  });
  server.listen(0, "127.0.0.1");
  await new Promise((resolve) => server.once("listening", resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() };
}

// A default browser of our own: a desktop entry for the web, mail and
// telephone schemes that writes each address it gets to a file.
function fakeBrowser(root) {
  const recorder = join(root, "record-url");
  opened = join(root, "opened.txt");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(recorder, 0o755);
  const schemes = ["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}`);
  mkdirSync(join(root, "data/applications"), { recursive: true });
  writeFileSync(
    join(root, "data/applications/fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=${recorder} %u\nMimeType=${schemes.join(";")};\nNoDisplay=true\n`,
  );
  mkdirSync(join(root, "config"), { recursive: true });
  writeFileSync(
    join(root, "config/mimeapps.list"),
    `[Default Applications]\n${schemes.map((s) => `${s}=fake-browser.desktop`).join("\n")}\n`,
  );
}

const openedUrls = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

// The app's top-level windows on the display, from the X server itself (a
// window that goes meanwhile is left out).
async function appWindows() {
  const { stdout } = await run("xwininfo", ["-display", env.DISPLAY, "-root", "-children"]);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) .*"kr\.dalvoren\.tessary\.tool"/gm)].map((m) => m[1]);
  const windows = [];
  for (const id of ids) {
    const info = (await run("xwininfo", ["-display", env.DISPLAY, "-id", id]).catch(() => ({ stdout: "" }))).stdout;
    if (!/Map State: IsViewable/.test(info)) continue;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    const props = (await run("xprop", ["-display", env.DISPLAY, "-id", id, "_NET_WM_NAME", "WM_NORMAL_HINTS", "_NET_WM_PID"])
      .catch(() => null))?.stdout;
    if (!props?.includes("_NET_WM_NAME(")) continue;
    windows.push({
      pid: Number(props.match(/_NET_WM_PID\(CARDINAL\) = (\d+)/)?.[1]),
      id,
      x: num("Absolute upper-left X"),
      y: num("Absolute upper-left Y"),
      width: num("Width"),
      height: num("Height"),
      title: JSON.parse(props.match(/_NET_WM_NAME\(UTF8_STRING\) = (".*")/)[1]),
      minimum: props.match(/program specified minimum size: (\d+) by (\d+)/)?.slice(1).map(Number),
    });
  }
  return windows;
}

// The page's local storage on disk, file by file (size and time).
function storageOnDisk() {
  const dir = join(env.XDG_DATA_HOME, "kr.dalvoren.tessary.tool", "localstorage");
  if (!existsSync(dir)) return "";
  return readdirSync(dir)
    .map((f) => {
      const s = statSync(join(dir, f));
      return `${f} ${s.size} ${s.mtimeMs}`;
    })
    .join("\n");
}

// Waits for WebKit to write the page's local storage (it does so a moment
// after a change), so that the next start of the app reads it.
async function storageWritten(before) {
  await waitFor("the page's local storage on disk", () => storageOnDisk() !== before);
}

async function startApp() {
  const session = await Session.create(driver, app);
  await waitFor("the page to mount", () => session.execute("return !!window.__tessaryTest && !document.getElementById('boot');"));
  return session;
}

before(async () => {
  assert.ok(existsSync(app), `${app} is built`);
  mkdirSync(artifacts, { recursive: true });
  home = mkdtempSync(join(tmpdir(), "tessary-e2e-"));
  fakeBrowser(home);
  const bin = fakeTools(home);
  gateway = await startGateway();
  xvfb = await startXvfb();
  env = {
    PATH: `${bin}:${process.env.PATH}`,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    // A Korean desktop: the page's language follows the names; GTK's choice
    // of input method follows the locale, which scripts/deps/locales.sh makes.
    LANG: "ko_KR.UTF-8",
    LANGUAGE: "ko_KR:ko",
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
    // No session bus: the credential store fails at once (the apply then
    // notes that the key was not saved) instead of starting a keyring that
    // asks for a password on the test's display.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, "no-session-bus")}`,
  };
  driver = await startDriver(env);
});

after(async () => {
  gateway?.stop();
  driver?.stop();
  xvfb?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

test("without a display the app says so and fails", async () => {
  const { DISPLAY, ...noDisplay } = env;
  const failed = await run(app, [], { env: { ...noDisplay, WAYLAND_DISPLAY: "" } }).then(
    () => null,
    (e) => e,
  );
  assert.ok(failed, "the app must not start");
  assert.notEqual(failed.code, 0);
  assert.match(failed.stderr, /tessary-tool: the window could not start: no display/);
});

test("first start on a Korean desktop: the window, Korean, the stored language", async () => {
  const stored = storageOnDisk();
  const session = await startApp();
  try {
    const page = await session.execute(`return {
      lang: document.documentElement.lang,
      title: document.title,
      stored: localStorage.getItem("tessary-tool.locale"),
      languages: navigator.languages,
      bg: getComputedStyle(document.documentElement).getPropertyValue("--bg").trim(),
      scheme: location.href,
    };`);
    assert.deepEqual(page, {
      lang: "ko",
      title: KO_TITLE,
      stored: "ko",
      languages: ["ko-KR"],
      bg: "#f6f7fb",
      scheme: "tessary://localhost/",
    });

    const rect = await session.send("GET", "/window/rect");
    assert.equal(rect.width, 880);
    assert.equal(rect.height, 740);
    const [window] = await appWindows();
    assert.equal(window.title, KO_TITLE);
    assert.deepEqual([window.width, window.height], [880, 740]);
    assert.deepEqual([window.x, window.y], [(1280 - 880) / 2, (1024 - 740) / 2], "centred");
    assert.deepEqual(window.minimum, [720, 560]);

    // Only the built-in page is served; everything else is not found.
    const statuses = await session.execute(`
      const status = async (p) => (await fetch(p)).status;
      return [await status("/"), await status("/index.html"), await status("/nope"), await status("/assets/nope.js")];`);
    assert.deepEqual(statuses, [200, 200, 404, 404]);

    await storageWritten(stored);
  } finally {
    await session.end();
  }
});

test("the bridge: unknown commands, shell permissions, a real command", async () => {
  const session = await startApp();
  try {
    assert.deepEqual(await session.invoke("nope"), { rejected: "Command nope not found" });
    assert.deepEqual(await session.invoke("shell:set_size", { width: 10 }), {
      rejected: "Command shell:set_size not allowed by ACL",
    });
    // A real command answers from the native side: nothing saved yet in this HOME.
    assert.deepEqual(await session.invoke("load_settings"), {
      resolved: {
        tool: "",
        endpoint: "",
        model: "",
        models: {},
        requiresOpenaiAuth: true,
        mcpTool: "",
        mcpEndpoint: "",
      },
    });
    // Only the shell's own script world reaches the native side, not the page's.
    assert.equal(await session.execute("return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessary);"), "undefined");
    assert.deepEqual(
      await session.invoke("restore_setup", { tool: "claude" }),
      { rejected: "invalid args `locale` for command `restore_setup`: command restore_setup missing required key locale" },
    );
    // Many calls at once each get their own answer.
    const many = await session.execute(`
      const calls = [];
      for (let i = 0; i < 20; i++) calls.push(window.__tessaryTest.invoke("nope" + i).catch((e) => e));
      return Promise.all(calls);`);
    assert.deepEqual(many, Array.from({ length: 20 }, (_, i) => `Command nope${i} not found`));
  } finally {
    await session.end();
  }
});

test("links: a new-window link reaches the default browser, file: is refused, the view stays", async () => {
  const session = await startApp();
  try {
    await session.execute(`
      for (const [id, href, target] of [["blank", "https://example.com/blank", "_blank"],
                                         ["plain", "https://example.com/plain", ""],
                                         ["file", "file:///etc/passwd", "_blank"]]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; a.textContent = id; if (target) a.target = target;
        a.style.display = "block"; a.style.padding = "10px";
        document.body.appendChild(a);
      }`);
    await session.click(await session.findCss("#blank"));
    await waitFor("the browser to get the _blank link", () => openedUrls().includes("https://example.com/blank"));
    assert.equal(await session.url(), "tessary://localhost/");

    // A link meant for the view itself still leaves for the browser, never in the view.
    await session.click(await session.findCss("#plain"));
    await waitFor("the browser to get the plain link", () => openedUrls().includes("https://example.com/plain"));
    assert.equal(await session.url(), "tessary://localhost/");

    await session.click(await session.findCss("#file"));
    const refused = await session.execute(`return window.__tessaryTest.openUrl("file:///etc/passwd").then(() => "opened", (e) => e);`);
    assert.equal(refused, "Only web, mail and telephone addresses can be opened");
    await session.execute(`location.href = "file:///etc/passwd"; return true;`).catch(() => {});
    await sleep(500);
    assert.equal(await session.url(), "tessary://localhost/");
    const mail = await session.execute(`return window.__tessaryTest.openUrl("mailto:help@example.com").then(() => "opened", (e) => e);`);
    assert.equal(mail, "opened");
    await waitFor("the mail address", () => openedUrls().includes("mailto:help@example.com"));
    assert.ok(!openedUrls().some((u) => u.startsWith("file:")), openedUrls().join(", "));
    assert.equal(await session.execute("return !!window.__tessaryTest;"), true, "the page was not replaced");
  } finally {
    await session.end();
  }
});

test("switching to English retitles the window and survives a restart", async () => {
  let session = await startApp();
  try {
    const stored = storageOnDisk();
    await session.execute(`window.__tessaryTest.setPageLocale("en"); return true;`);
    await waitFor("the English native title", async () => (await appWindows())[0]?.title === EN_TITLE);
    const page = await session.execute(`return { lang: document.documentElement.lang, title: document.title,
      stored: localStorage.getItem("tessary-tool.locale") };`);
    assert.deepEqual(page, { lang: "en", title: EN_TITLE, stored: "en" });
    await storageWritten(stored);
  } finally {
    await session.end();
  }
  await waitFor("the app to end", async () => (await appWindows()).length === 0);

  // Stored "en" under a Korean desktop: the page starts in English.
  session = await startApp();
  try {
    const page = await session.execute(`return { lang: document.documentElement.lang, title: document.title };`);
    assert.deepEqual(page, { lang: "en", title: EN_TITLE });
    await waitFor("the English native title", async () => (await appWindows())[0]?.title === EN_TITLE);
  } finally {
    await session.end();
  }
});

test("Ctrl with plus or minus does not zoom the page", async () => {
  const session = await startApp();
  try {
    const scale = () => session.execute("return [window.devicePixelRatio, window.visualViewport.scale, window.innerWidth];");
    const before = await scale();
    const CONTROL = "\uE009";
    for (const key of ["+", "=", "-"]) {
      await session.send("POST", "/actions", {
        actions: [{ type: "key", id: "keyboard", actions: [
          { type: "keyDown", value: CONTROL }, { type: "keyDown", value: key },
          { type: "keyUp", value: key }, { type: "keyUp", value: CONTROL }] }],
      });
    }
    await sleep(200);
    assert.deepEqual(await scale(), before);
  } finally {
    await session.end();
  }
});

test("the wizard in WebKit: detection answered, the restore dialog opens and Escape closes it", async () => {
  const session = await startApp();
  try {
    await waitFor("detection", () => session.execute(
      "return document.querySelectorAll('.tool-grid .tool-card').length === 4 && !document.querySelector('.tool-grid .badge-muted');"));
    await session.click(await session.findCss(".actions .btn-danger"));
    await waitFor("the restore dialog", () => session.execute("return document.querySelector('dialog.restore-dialog:not(.process-dialog)').open;"));
    assert.equal(await session.execute("return document.activeElement.id;"), "restore-dialog-title");
    await waitFor("the opening animation", () => session.execute(
      "return document.querySelector('dialog.restore-dialog:not(.process-dialog)').getAnimations().length === 0;"));
    await session.painted();
    // An X capture: the view's own screenshot leaves out the dialog's top layer.
    await run("import", ["-display", env.DISPLAY, "-window", "root", join(artifacts, "shell-restore-dialog.png")]);
    const ESCAPE = "\uE00C";
    await session.send("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: ESCAPE }, { type: "keyUp", value: ESCAPE }] }],
    });
    await waitFor("the dialog to close", () => session.execute("return !document.querySelector('dialog[open]');"));
  } finally {
    await session.end();
  }
});

test("from the first frame on, the window area is the page colour, never white", async () => {
  const copy = spawn(app, [], { env, stdio: "ignore" });
  try {
    const [window] = await waitFor("the window", async () => {
      const found = (await appWindows()).filter((w) => w.pid === copy.pid);
      return found.length ? found : null;
    }, { every: 20 });
    // Every capture is the bare page colour until the wizard paints over it;
    // no frame is blank white or lacks the page colour.
    const frames = [];
    await waitFor("the wizard's paint", async () => {
      const colours = await coloursOf(window.id);
      frames.push(colours);
      return colours.length > 1 || !colours.includes("246,247,251");
    }, { every: 0 });
    for (const colours of frames.slice(0, -1)) assert.deepEqual(colours, ["246,247,251"]);
    assert.ok(frames.at(-1).includes("246,247,251"), `a frame without the page colour: ${frames.at(-1).join(" ")}`);
  } finally {
    await endProcess(copy);
  }
});

test("a second copy opens a second window", async () => {
  const session = await startApp();
  const second = spawn(app, [], { env, stdio: "ignore" });
  try {
    await waitFor("two windows", async () => (await appWindows()).length === 2);
  } finally {
    await endProcess(second);
    await session.end();
  }
});

test("screenshots of the running window", async () => {
  const session = await startApp();
  try {
    await session.painted();
    writeFileSync(join(artifacts, "shell-window.png"), await session.screenshot());
    await run("import", ["-display", env.DISPLAY, "-window", "root", join(artifacts, "shell-screen.png")]);
    // The boot screen, put back into the running page, so its look can be checked.
    await session.execute(`
      const html = await (await fetch("/index.html")).text();
      const boot = new DOMParser().parseFromString(html, "text/html").getElementById("boot");
      document.getElementById("root").replaceChildren(document.importNode(boot, true));
      document.documentElement.lang = "ko";
      return true;`);
    // The slow-start line fades in after 6 s.
    await waitFor("the boot screen's last line", () => session.execute(
      "return [...document.querySelectorAll('#boot *')].every((e) => e.getAnimations().every((a) => a.playState !== 'running' || a.effect.getTiming().iterations === Infinity));"),
    { timeout: 120000 });
    writeFileSync(join(artifacts, "shell-boot-screen.png"), await session.screenshot());

    // A sample of the stylesheet's classes, to check the page's look by eye.
    const sample = readFileSync(new URL("./style-sample.html", import.meta.url), "utf8");
    await session.execute(`document.getElementById("root").innerHTML = args[0]; return true;`, sample);
    await session.painted();
    writeFileSync(join(artifacts, "shell-styles.png"), await session.screenshot());
  } finally {
    await session.end();
  }
});

const SIZES = [
  [880, 740],
  [720, 560],
];

async function setSize(session, width, height) {
  await session.setWindowSize(width, height);
  await waitFor(`the page at ${width}×${height}`, () =>
    session.execute("return innerWidth === args[0] && innerHeight === args[1];", width, height));
  await session.painted();
}

const heading = (session) => session.execute("return document.querySelector('.panel-head h1').innerText;");

// Waits for a step's heading; on a time-out, says what the page shows instead.
// Should the guard ask because a tool of that name runs on this machine, the
// test goes on without closing anything.
async function reach(session, text, what) {
  const proceed = `
    const dialog = document.querySelector("dialog.process-dialog[open]");
    const buttons = dialog ? dialog.querySelectorAll(".process-dialog-actions button") : [];
    if (buttons.length > 1) buttons[1].click();
    return document.querySelector(".panel-head h1").innerText;`;
  try {
    await waitFor(what, async () => (await session.execute(proceed)) === text);
  } catch (e) {
    await run("import", ["-display", env.DISPLAY, "-window", "root", join(artifacts, "failed-step.png")]);
    const shown = await session.execute(`return [document.querySelector(".panel-head h1").innerText,
      ...[...document.querySelectorAll("dialog[open], .error")].map((e) => e.innerText)].join(" | ");`);
    throw new Error(`${e.message}; the page shows: ${shown}`);
  }
}

// Checks and photographs the step at both sizes, then leaves it scrolled to
// its bottom, so that the next step shows whether it starts at its top. The
// choice, the form and the summary show whole with their actions row, so
// that all Next or Apply takes is in view; only the results may scroll.
async function step(session, flow, n, lang) {
  let first = true;
  for (const [width, height] of SIZES) {
    await setSize(session, width, height);
    const problems = await session.execute(`return (${stepLayout})(args[0]);`, { fromTop: first, words: true, fits: n < 4 });
    first = false;
    assert.deepEqual(problems, [], `${flow} step ${n} (${lang}) at ${width}×${height}`);
    writeFileSync(join(artifacts, `step-${flow}-${n}-${lang}-${width}x${height}.png`), await session.screenshot());
  }
  await session.execute("document.querySelector('.content-scroll').scrollTop = 1e6; return true;");
}

// Clicks the button of the actions row with this text (its one way on).
async function act(session, text) {
  const index = await session.execute(
    "return [...document.querySelectorAll('.actions button')].findIndex((b) => b.innerText.trim() === args[0] && !b.disabled);",
    text,
  );
  assert.ok(index >= 0, `an enabled "${text}" in the actions row`);
  const buttons = await session.send("POST", "/elements", { using: "css selector", value: ".actions button" });
  await session.click(Object.values(buttons[index])[0]);
}

const TEXTS = {
  ko: { next: "다음 →", test: "연결 테스트 · 모델 목록 가져오기", apply: "설정 적용", connect: "MCP 연결", another: "다른 도구 설정하기",
        done: "설정이 완료되었어요 🎉", mcpStep1: "MCP 클라이언트를 선택하세요", mcpApply: "이 MCP 연결을 적용할까요?", mcpDone: "MCP 연결이 완료되었어요 🎉", mcpCard: "MCP 서버 연결" },
  en: { next: "Next →", test: "Test connection · Fetch models", apply: "Apply settings", connect: "Connect MCP", another: "Configure another tool",
        done: "Setup is complete 🎉", mcpStep1: "Choose an MCP client", mcpApply: "Apply this MCP connection?", mcpDone: "MCP connection is complete 🎉", mcpCard: "Connect MCP Server" },
};

async function chooseCard(session, name) {
  const found = await session.execute(`
    const card = [...document.querySelectorAll(".tool-grid .tool-card")].find((c) => c.querySelector(".tool-name").innerText === args[0]);
    if (!card) return false;
    card.click();
    return true;`, name);
  assert.ok(found, name);
}

test("every step of both flows at the default and the smallest window, in both languages", async () => {
  const session = await startApp();
  try {
    await waitFor("detection", () => session.execute(
      "return document.querySelectorAll('.tool-grid .badge-ok').length === 4;"));
    for (const lang of ["ko", "en"]) {
      const t = TEXTS[lang];
      await session.execute("window.__tessaryTest.setPageLocale(args[0]); return true;", lang);
      for (const [flow, label] of [["claude", "Claude Code"], ["codex", "Codex"], ["opencode", "OpenCode"]]) {
        await chooseCard(session, label);
        await step(session, flow, 1, lang);
        await act(session, t.next);
        await session.type("input[placeholder='https://gateway.example.com/v1']", gateway.url);
        await session.type("#api-key-input", "sk-e2e-0000-1234");
        await session.execute("[...document.querySelectorAll('.verify-row button')][0].click(); return true;");
        await waitFor("the models", () => session.execute("return !!document.querySelector('.verify-ok') && !!document.querySelector('select');"));
        await step(session, flow, 2, lang);
        await act(session, t.next);
        await step(session, flow, 3, lang);
        await act(session, t.apply);
        await reach(session, t.done, `${flow} applied`);
        await step(session, flow, 4, lang);
        await act(session, t.another);
      }
      await chooseCard(session, t.mcpCard);
      await step(session, "mcp", 1, lang);
      await act(session, t.next);
      await session.type("input[placeholder='tessary.dalvoren.kr']", "tessary.example.com");
      await step(session, "mcp", 2, lang);
      // While the check runs the stepper cannot leave the flow: a click on
      // its first step right after Next changes nothing, and the answer
      // lands on this flow's next step.
      const during = await session.execute(`
        [...document.querySelectorAll(".actions button")].at(-1).click();
        await Promise.resolve();
        const steps = [...document.querySelectorAll(".stepper .step")];
        const locked = steps.every((b) => b.disabled);
        steps[0].click();
        return { locked, heading: document.querySelector(".panel-head h1").innerText };`);
      assert.equal(during.locked, true);
      assert.equal(during.heading, t.mcpStep1);
      await reach(session, t.mcpApply, "the MCP summary");
      await step(session, "mcp", 3, lang);
      await act(session, t.connect);
      await reach(session, t.mcpDone, "MCP connected");
      await step(session, "mcp", 4, lang);
      await act(session, t.another);
    }
  } finally {
    await session.setWindowSize(880, 740).catch(() => {});
    await session.end();
  }
});

// ---- the window keeps painting and answering while a tool hangs ----

// A claude whose version check never answers (the app ends it after 5 s).
function hangingClaude(root) {
  const bin = join(root, "hanging-bin");
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, "claude"), "#!/bin/sh\nexec sleep 300\n");
  chmodSync(join(bin, "claude"), 0o755);
  return bin;
}

// ---- pictures of the app's windows, as the X server shows them ----
//
// Taken from the root window and cut to the window: given the id of a
// window that has just gone, ImageMagick asks for a click to pick another
// and waits for it, holding the pointer (a test that met that hung); the
// root window never goes. A window's own picture with another over it
// shows that one too, as a picture of the window itself would.

// Where a window is on the screen, or a failure when it has gone.
async function placeOf(windowId) {
  const { stdout } = await run("xwininfo", ["-display", env.DISPLAY, "-id", windowId]);
  const num = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

// A rectangle of a window (all of it by default), in the window's own
// coordinates: the X server's picture of it, raw 8-bit RGB, row after row.
async function windowPixels(windowId, rect = null) {
  const place = await placeOf(windowId);
  const { x, y, width, height } = rect ?? { x: 0, y: 0, width: place.width, height: place.height };
  const crop = `${width}x${height}+${place.x + x}+${place.y + y}`;
  const { stdout } = await run("import", ["-display", env.DISPLAY, "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:-"], {
    encoding: "buffer",
    maxBuffer: 1 << 26,
  });
  return stdout;
}

// The same as a picture in build/artifacts.
async function saveWindow(windowId, name) {
  const place = await placeOf(windowId);
  await run("import", ["-display", env.DISPLAY, "-window", "root", "-crop", `${place.width}x${place.height}+${place.x}+${place.y}`,
    "+repage", join(artifacts, name)]);
}

// The colour of one point of a window: "r,g,b".
async function pixelOf(windowId, x, y) {
  const [r, g, b] = await windowPixels(windowId, { x, y, width: 1, height: 1 });
  return `${r},${g},${b}`;
}

// The three tools' cards say "checking" until detection answers.
const stillChecking = (session) =>
  session.execute("return document.querySelectorAll('.tool-grid .badge-muted').length === 3;");

test("while a tool's version check hangs, the wizard paints in its checking state and the window answers", async () => {
  const slowDriver = await startDriver({ ...env, PATH: `${hangingClaude(home)}:${env.PATH}` });
  const session = await Session.create(slowDriver, app);
  try {
    await waitFor("the wizard", () => session.execute("return !!document.querySelector('.tool-grid .tool-card');"), { every: 50 });
    assert.equal(await stillChecking(session), true, "the wizard shows before detection answers");
    // The window answers meanwhile: a native command, the window's size, its
    // paint (at once: the check gives up after 5 s, on a loaded machine too).
    const [settings, [window]] = await Promise.all([session.invoke("load_settings"), appWindows()]);
    assert.ok("resolved" in settings);
    assert.deepEqual([window.width, window.height], [880, 740]);
    const [pixel] = await Promise.all([pixelOf(window.id, 60, 450), saveWindow(window.id, "shell-checking.png")]);
    assert.equal(pixel, "255,255,255", "the wizard card is painted");
    assert.equal(await stillChecking(session), true, "all of this while the check still hangs");

    // After its 5 s the check gives up: claude is there, without a version.
    await waitFor("detection", async () => !(await stillChecking(session)));
    const claude = await session.execute(`
      const card = [...document.querySelectorAll(".tool-grid .tool-card")].find((c) => c.querySelector(".tool-name").innerText === "Claude Code");
      return card.querySelector(".badge").className;`);
    assert.match(claude, /badge-ok/);
  } finally {
    await session.end();
    slowDriver.stop();
  }
});

// ---- the tests' own waits: a slow window is waited for, a hung one is not ----

test("a wait sees a window through a pause, and fails soon, as hung, once the window stops for good", async () => {
  const session = await startApp();
  try {
    // The app stopped for 6 s answers nothing, as on a starved machine; then it goes on.
    process.kill(session.pid, "SIGSTOP");
    const resume = setTimeout(() => process.kill(session.pid, "SIGCONT"), 6000);
    const paused = Date.now();
    assert.equal(await waitFor("the page after the pause", () => session.execute("return 1;"), { timeout: 120000 }), 1);
    clearTimeout(resume);
    assert.ok(Date.now() - paused >= 5000, "the wait went on through the pause");
    // Stopped for good: the wait ends as hung, long before its time-out.
    process.kill(session.pid, "SIGSTOP");
    const stopped = Date.now();
    const failure = await waitFor("the page", () => session.execute("return 1;"), { timeout: 120000 }).then(() => null, (e) => e);
    assert.match(String(failure?.message), /the window is hung: it answered no ping for \d+ s/);
    assert.ok(Date.now() - stopped < 60000, `failed after ${Date.now() - stopped} ms`);
  } finally {
    process.kill(session.pid, "SIGCONT");
    await session.end();
  }
});

// ---- the page's script dialogs are the app's own ----

// The colours of a window ("r,g,b" each).
async function coloursOf(windowId) {
  const image = await windowPixels(windowId);
  const colours = new Set();
  for (let i = 0; i + 2 < image.length; i += 3) colours.add(`${image[i]},${image[i + 1]},${image[i + 2]}`);
  return [...colours];
}

// The app's dialogs over its window: top-level windows of the app that are
// transient for another one.
async function appDialogs() {
  const dialogs = [];
  for (const w of await appWindows()) {
    const { stdout } = await run("xprop", ["-display", env.DISPLAY, "-id", w.id, "WM_TRANSIENT_FOR"]);
    const owner = stdout.match(/window id # (0x[0-9a-f]+)/)?.[1];
    if (owner) dialogs.push({ ...w, owner });
  }
  return dialogs;
}

const xdotool = (...args) => run("xdotool", args, { env: { ...process.env, DISPLAY: env.DISPLAY } });

// Opens the page's confirm, alert or prompt box (a prompt with `initial` in
// its field), checks and photographs the shell's dialog for it, types `typed`
// into it, answers it with a key and gives the page's answer.
async function answerScriptDialog(session, { kind, message, initial = "", typed = "", key, title, shot }) {
  await session.execute(
    `window.__dialogAnswer = undefined;
     setTimeout(() => { window.__dialogAnswer = String(window[args[0]](args[1], args[2])); }, 0);
     return true;`,
    kind,
    message,
    initial,
  );
  // WebKit knows the box as the page's own: WebDriver reads its text.
  await waitFor("the dialog's text", async () => (await session.send("GET", "/alert/text").catch(() => null)) === message);
  const [dialog] = await waitFor("the shell's dialog", async () => {
    const found = await appDialogs();
    return found.length ? found : null;
  });
  const main = (await appWindows()).find((w) => w.id !== dialog.id);
  assert.equal(dialog.title, title, "titled as the window");
  assert.equal(Number(dialog.owner), Number(main.id), "over the app's window");
  await waitFor("the dialog's paint", async () => (await coloursOf(dialog.id)).length > 2);
  await saveWindow(dialog.id, shot);
  await xdotool("windowfocus", "--sync", dialog.id);
  if (typed) await xdotool("type", "--clearmodifiers", typed);
  await xdotool("key", "--clearmodifiers", key);
  await waitFor("the dialog to close", async () => (await appDialogs()).length === 0);
  return waitFor("the page's answer", () => session.execute("return window.__dialogAnswer;"));
}

test("a script dialog is the app's own: the window's title, buttons in the page's language", async () => {
  const session = await startApp();
  try {
    for (const [lang, title, message] of [
      ["ko", KO_TITLE, "이미 등록된 tessary MCP 서버를 바꿀까요?"],
      ["en", EN_TITLE, "Replace the tessary MCP server already registered?"],
    ]) {
      await session.execute("window.__tessaryTest.setPageLocale(args[0]); return true;", lang);
      await waitFor(`the ${lang} title`, async () => (await appWindows())[0]?.title === title);
      const shot = (kind) => `shell-script-dialog-${kind}-${lang}.png`;
      // Enter takes the accept button, Escape cancels, as in a browser.
      assert.equal(await answerScriptDialog(session, { kind: "confirm", message, key: "Return", title, shot: shot("confirm") }), "true");
      assert.equal(await answerScriptDialog(session, { kind: "confirm", message, key: "Escape", title, shot: shot("confirm") }), "false");
      assert.equal(await answerScriptDialog(session, { kind: "alert", message, key: "Return", title, shot: shot("alert") }), "undefined");
      // A prompt gives the text in its field; cancelled, null even over a default text.
      const prompt = { kind: "prompt", message, title, shot: shot("prompt") };
      assert.equal(await answerScriptDialog(session, { ...prompt, typed: "tessary.example.com", key: "Return" }), "tessary.example.com");
      assert.equal(await answerScriptDialog(session, { ...prompt, initial: "old.example.com", key: "Escape" }), "null");
    }
  } finally {
    await session.end();
  }
});

// ---- a desktop window's manners: the input method, the right-click menu ----

// The page in Korean (an earlier test may have left English stored), tools detected.
async function inKorean(session) {
  await session.execute("window.__tessaryTest.setPageLocale('ko'); return true;");
  await waitFor("detection", () => session.execute(
    "return document.documentElement.lang === 'ko' && !document.querySelector('.tool-grid .badge-muted');"));
}

// The number of dark pixels (the field's text colour, not its border or
// placeholder) in a rectangle of the window, as the X server shows it.
async function darkPixels(windowId, rect) {
  const image = await windowPixels(windowId, rect);
  let dark = 0;
  for (let i = 0; i + 2 < image.length; i += 3) if (0.2126 * image[i] + 0.7152 * image[i + 1] + 0.0722 * image[i + 2] < 102) dark += 1;
  return dark;
}

// The window as the X server shows it once it has settled: two captures
// alike in a row, and unlike `before` when one is given (what the page
// changed has reached the screen).
async function settledImage(windowId, before = null) {
  let last = null;
  return waitFor("the window to settle", async () => {
    const image = await windowImage(windowId);
    const settled = last !== null && image.equals(last) && !(before && image.equals(before));
    last = image;
    return settled ? image : null;
  }, { every: 50 });
}

const windowImage = (windowId) => windowPixels(windowId);

const rectOf = (session, selector) => session.execute(`
  const r = document.querySelector(args[0]).getBoundingClientRect();
  return { x: Math.round(r.x) + 2, y: Math.round(r.y) + 2, width: Math.round(r.width) - 4, height: Math.round(r.height) - 4 };`, selector);

test("a Korean desktop without an input method: typed text is painted, and so is every step after it", async () => {
  const { stdout: locales } = await run("locale", ["-a"]);
  assert.match(locales, /^ko_KR\.utf8$/im, "the ko_KR.UTF-8 locale (scripts/deps/locales.sh makes it)");
  const session = await startApp();
  try {
    await inKorean(session);
    await chooseCard(session, "Claude Code");
    await act(session, TEXTS.ko.next);
    const field = "input[placeholder='https://gateway.example.com/v1']";
    const [window] = await appWindows();
    const box = await rectOf(session, field);
    const empty = await darkPixels(window.id, box);
    // XIM without a server froze the view's painting here, and lost Shift.
    const typed = "https://Gateway.example.com:4000 한국어";
    await session.type(field, typed);
    await waitFor("the typed text on screen", async () => (await darkPixels(window.id, box)) > empty + 50);
    assert.equal(await session.execute("return document.querySelector(args[0]).value;", field), typed);
    await saveWindow(window.id, "shell-korean-typed.png");

    // With the field still focused, a click on Back shows step 0.
    const before = await windowImage(window.id);
    await act(session, "← 이전");
    await waitFor("step 0", async () => !!(await session.execute("return !!document.querySelector('.tool-grid');")));
    await waitFor("step 0 on screen", async () => !before.equals(await windowImage(window.id)));
  } finally {
    await session.end();
  }
});

// The app's override-redirect windows that are mapped: its popup menus.
async function popupMenus() {
  const { stdout } = await run("xwininfo", ["-display", env.DISPLAY, "-root", "-children"]);
  const menus = [];
  for (const [, id] of stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)) {
    const attrs = (await run("xwininfo", ["-display", env.DISPLAY, "-id", id]).catch(() => ({ stdout: "" }))).stdout;
    if (/Override Redirect State: yes/.test(attrs) && /Map State: IsViewable/.test(attrs)) {
      const num = (label) => Number(attrs.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
      if (num("Width") > 10 && num("Height") > 10) menus.push({ id, width: num("Width"), height: num("Height") });
    }
  }
  return menus;
}

test("the right-click menu: none on the page, only editing items in a field", async () => {
  const session = await startApp();
  try {
    await inKorean(session);
    const [window] = await appWindows();
    // A right click, once the page has had it; a menu, when there is one,
    // opens within a moment after that.
    await session.execute(`window.__menus = 0; addEventListener("contextmenu", () => window.__menus++, true); return true;`);
    let clicks = 0;
    const rightClick = async (x, y) => {
      await xdotool("mousemove", "--sync", String(window.x + x), String(window.y + y));
      await xdotool("click", "3");
      clicks += 1;
      await waitFor("the page to have the right click", () => session.execute("return window.__menus === args[0];", clicks));
      await sleep(500);
    };
    // The page's heading: WebKit's own menu there is Back, Forward, Reload.
    const head = await rectOf(session, ".panel-head h1");
    await rightClick(head.x + 4, head.y + head.height / 2);
    assert.deepEqual(await popupMenus(), [], "no menu over the page");
    assert.equal(await session.url(), "tessary://localhost/");

    await chooseCard(session, "Claude Code");
    await act(session, TEXTS.ko.next);
    const field = "input[placeholder='https://gateway.example.com/v1']";
    await session.type(field, "https://gateway.example.com");
    const box = await rectOf(session, field);
    await rightClick(box.x + 20, box.y + box.height / 2);
    const menus = await waitFor("the field's menu", async () => {
      const found = await popupMenus();
      return found.length ? found : null;
    });
    await run("import", ["-display", env.DISPLAY, "-window", "root", join(artifacts, "shell-field-menu.png")]);
    await xdotool("key", "Escape");
    await waitFor("the menu to close", async () => (await popupMenus()).length === 0);
    assert.equal(menus.length, 1);
    assert.equal(await session.execute("return document.querySelector(args[0]).value;", field), "https://gateway.example.com");
  } finally {
    await session.end();
  }
});

test("the model list box in WebKit: drawn as the inputs are, not by the desktop theme", async () => {
  const session = await startApp();
  try {
    await inKorean(session);
    await chooseCard(session, "Claude Code");
    await act(session, TEXTS.ko.next);
    await session.type("input[placeholder='https://gateway.example.com/v1']", gateway.url);
    await session.type("#api-key-input", "sk-e2e-0000-1234");
    await session.execute("document.querySelector('.verify-row button').click(); return true;");
    await waitFor("the models", () => session.execute("return !!document.querySelector('select');"));
    const [window] = await appWindows();
    const select = await rectOf(session, "select");
    const input = await rectOf(session, "#api-key-input");
    assert.equal(select.height, input.height, "as tall as the inputs");
    await session.painted();
    await saveWindow(window.id, "shell-model-list.png");
    // The middle of the box, between the model's name and the arrow: the inputs' white.
    assert.equal(await pixelOf(window.id, select.x + Math.round(select.width * 0.6), select.y + Math.round(select.height / 2)), "255,255,255");
  } finally {
    await session.end();
  }
});

// ---- the page without its web font ----

// The page in a language, with detection answered.
async function inLanguage(session, lang) {
  await session.execute("window.__tessaryTest.setPageLocale(args[0]); return true;", lang);
  await waitFor("detection", () => session.execute(
    "return document.documentElement.lang === args[0] && !document.querySelector('.tool-grid .badge-muted');", lang));
}

// How much a rectangle of a window image (raw RGB, `width` pixels a row)
// differs from its commonest colour: the weight of the ink drawn in it.
function inkIn(image, width, rect) {
  const x0 = Math.floor(rect.x), y0 = Math.floor(rect.y);
  const x1 = Math.ceil(rect.x + rect.width), y1 = Math.ceil(rect.y + rect.height);
  const counts = new Map();
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) {
      const i = (y * width + x) * 3;
      const key = (image[i] << 16) | (image[i + 1] << 8) | image[i + 2];
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
  const g = [ground >> 16, (ground >> 8) & 255, ground & 255];
  let ink = 0;
  for (let y = y0; y < y1; y++)
    for (let x = x0; x < x1; x++) {
      const i = (y * width + x) * 3;
      ink += Math.abs(image[i] - g[0]) + Math.abs(image[i + 1] - g[1]) + Math.abs(image[i + 2] - g[2]);
    }
  return ink;
}

// The runs of Hangul and of Latin letters (two or more) in the page's bold
// text, each with its box on screen.
const BOLD_RUNS = `
  const runs = [];
  const walker = document.createTreeWalker(document.querySelector(".app"), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement;
    if (!parent.checkVisibility() || Number(getComputedStyle(parent).fontWeight) < 600) continue;
    for (const m of node.data.matchAll(/\\p{Script=Hangul}+(?: \\p{Script=Hangul}+)*|[A-Za-z]{2,}/gu)) {
      const range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      const rects = range.getClientRects();
      if (rects.length !== 1 || rects[0].width < 4) continue;
      const r = rects[0];
      runs.push({ text: m[0], x: r.x, y: r.y, width: r.width, height: r.height });
    }
  }
  return runs;`;

test("offline, without the web font: bold text in a bold face, Hangul and Latin alike, and whole arrows", async () => {
  const session = await startApp();
  try {
    await inLanguage(session, "ko");
    // The web font's stylesheet never arrived (the test has no network).
    assert.deepEqual(await session.execute("return [...document.fonts].filter((f) => /pretendard/i.test(f.family)).length;"), 0);
    const [window] = await appWindows();

    // Each run of bold text, against the same run at the regular weight:
    // a face that lacks the weight would leave Hangul regular beside bold
    // Latin in one label.
    const bold = await session.execute(BOLD_RUNS);
    const boldImage = await settledImage(window.id);
    await session.execute(`const s = document.createElement("style"); s.id = "__regular";
      s.textContent = "* { font-weight: 400 !important; }"; document.head.append(s); return true;`);
    const regular = await session.execute(BOLD_RUNS.replace("< 600", "< 0"));
    const regularImage = await settledImage(window.id, boldImage);
    await session.execute(`document.getElementById("__regular").remove(); return true;`);
    assert.ok(bold.some((r) => /\p{Script=Hangul}/u.test(r.text)) && bold.some((r) => /[A-Z]/i.test(r.text)), "bold Hangul and Latin on the page");
    const thin = [];
    for (const run of bold) {
      const same = regular.find((r) => r.text === run.text && Math.abs(r.y - run.y) < 3);
      if (!same) continue;
      const ratio = inkIn(boldImage, window.width, run) / inkIn(regularImage, window.width, same);
      if (ratio < 1.08) thin.push(`${run.text} (${ratio.toFixed(2)})`);
    }
    assert.deepEqual(thin, [], "bold runs drawn no heavier than regular ones");

    // The arrow of the home-page link, in the link's own font, large: an
    // arrow has a head and a stroke; a thin slash leaves its box nearly empty.
    await session.execute(`
      const link = document.querySelector(".homepage-link");
      const probe = document.createElement("span");
      probe.id = "__arrow";
      probe.textContent = "↗";
      const s = getComputedStyle(link);
      probe.style.cssText = "position:fixed;left:40px;top:40px;z-index:9;padding:8px;background:#fff;color:#000;line-height:1;font-size:64px";
      probe.style.fontFamily = s.fontFamily;
      probe.style.fontWeight = s.fontWeight;
      document.body.append(probe);
      return true;`);
    const box = await rectOf(session, "#__arrow");
    const arrowImage = await settledImage(window.id, regularImage);
    await session.execute(`document.getElementById("__arrow").remove(); return true;`);
    let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1, dark = 0;
    for (let y = box.y; y < box.y + box.height; y++)
      for (let x = box.x; x < box.x + box.width; x++) {
        const i = (y * window.width + x) * 3;
        if (arrowImage[i] + arrowImage[i + 1] + arrowImage[i + 2] > 384) continue;
        dark += 1;
        [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
      }
    const density = dark / ((x1 - x0 + 1) * (y1 - y0 + 1));
    assert.ok(density > 0.12, `"↗" fills ${Math.round(density * 100)}% of its box: a thin slash, not an arrow`);
    await saveWindow(window.id, "shell-fonts-offline.png");
  } finally {
    await session.end();
  }
});

// ---- long waits show that work goes on ----

// A gateway that takes the connection and never answers.
async function startStalledGateway() {
  const sockets = new Set();
  const server = createNetServer((socket) => {
    sockets.add(socket);
    socket.on("error", () => {});
  });
  server.listen(0, "127.0.0.1");
  await new Promise((resolve) => server.once("listening", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    stop: () => {
      for (const s of sockets) s.destroy();
      server.close();
    },
  };
}

// Where the connection form's parts are.
const FORM_LAYOUT = `return [...document.querySelectorAll(".form > *, .form .field, .actions button")]
  .map((e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round).join(","); });`;

// The spinner shown inside `scope` (not the hidden half of a busy label),
// with its box: it must turn, and be seen to turn on the screen.
async function spinnerTurns(session, windowId, scope) {
  const box = await waitFor(`a spinner in ${scope}`, () => session.execute(`
    const spinner = [...document.querySelectorAll(args[0] + " .spinner")].find((s) => !s.closest(".busy-label-off") && s.checkVisibility());
    if (!spinner || !spinner.getAnimations().some((a) => a.playState === "running")) return null;
    const r = spinner.getBoundingClientRect();
    return { x: Math.floor(r.x), y: Math.floor(r.y), width: Math.ceil(r.width), height: Math.ceil(r.height) };`, scope));
  const crop = () => windowPixels(windowId, box);
  const first = await crop();
  await waitFor(`the spinner in ${scope} to move on screen`, async () => !first.equals(await crop()));
}

test("a gateway that never answers: the test button spins while the form keeps its place", async () => {
  const stalled = await startStalledGateway();
  const session = await startApp();
  try {
    for (const lang of ["ko", "en"]) {
      await inLanguage(session, lang);
      await chooseCard(session, "Codex");
      await act(session, TEXTS[lang].next);
      await session.type("input[placeholder='https://gateway.example.com/v1']", stalled.url);
      await session.type("#api-key-input", "sk-e2e-0000-1234");
      const before = await session.execute(FORM_LAYOUT);
      await session.execute("document.querySelector('.verify-row button').click(); return true;");
      await waitFor("the test to run", () => session.execute("return document.querySelector('.verify-row button').disabled;"));
      const [window] = await appWindows();
      await spinnerTurns(session, window.id, ".verify-row");
      assert.deepEqual(await session.execute(FORM_LAYOUT), before, "the form stays where it was");
      await saveWindow(window.id, `shell-verify-stalled-${lang}.png`);
      // An edit drops the test; back to the choice for the next language.
      await session.type("#api-key-input", "sk-e2e-0000-5678");
      await act(session, lang === "ko" ? "← 이전" : "← Back");
    }
  } finally {
    await session.end();
    stalled.stop();
  }
});

// ---- a forced quit needs a deliberate second click ----

// A claude that outlives the polite close: a copy of sleep under the tool's
// name, started with SIGTERM ignored (which it keeps).
function startStubbornClaude(root) {
  const path = join(root, "stubborn", "claude");
  mkdirSync(join(root, "stubborn"), { recursive: true });
  writeFileSync(path, readFileSync("/bin/sleep"));
  chmodSync(path, 0o755);
  const child = spawn("sh", ["-c", `trap '' TERM; exec "$0" 600`, path], { stdio: "ignore" });
  return { pid: child.pid, alive: () => child.exitCode === null && child.signalCode === null, stop: () => child.kill("SIGKILL") };
}

// A button of the open guard dialog, by its text.
const guardButton = (session, text) => rectOf(session, `dialog.process-dialog[open] button[data-e2e="${text}"]`);

test("a forced quit takes a deliberate second click: a double or triple click on the force button never confirms it", async (t) => {
  const stubborn = startStubbornClaude(home);
  const session = await startApp();
  try {
    // The guard stops what it lists: the test goes on only where the list
    // holds its own claude alone (as in the process namespace ctest gives it).
    const listed = await waitFor("the listing of claude", async () => {
      const answer = await session.invoke("inspect_running_processes", { tool: "claude" });
      return answer.resolved?.some((p) => p.pid === stubborn.pid) ? answer.resolved : null;
    });
    if (listed.length !== 1) {
      t.skip(`other tool processes run here: ${listed.map((p) => `${p.name} ${p.pid}`).join(", ")}`);
      return;
    }
    await inLanguage(session, "ko");
    await chooseCard(session, "Claude Code");
    await act(session, TEXTS.ko.next);
    await session.type("input[placeholder='https://gateway.example.com/v1']", gateway.url);
    await session.type("#api-key-input", "sk-e2e-0000-1234");
    await session.type("input[placeholder='위 버튼을 누르면 목록에서 선택할 수 있어요']", "claude-sonnet-4-5");
    await act(session, TEXTS.ko.next);
    await act(session, TEXTS.ko.apply);
    // The guard asks; its buttons get names the test can find in either language.
    const mark = `for (const b of document.querySelectorAll("dialog.process-dialog[open] button")) {
        const t = b.innerText;
        b.dataset.e2e = /강제 종료 후|Force quit and/.test(t) ? "force" : /작업 손실|Accept data loss/.test(t) ? "confirm"
          : /돌아가기|Go back/.test(t) ? "back" : /^(종료 후|Close and|종료 재시도|Retry closing)/.test(t) ? "stop" : "other";
      }
      return document.querySelector("dialog.process-dialog[open] #process-dialog-description")?.innerText ?? null;`;
    await waitFor("the guard's question", async () => /Claude Code · 1/.test(await session.execute(
      `${mark.replace(/return[^;]*;$/, "")} return document.querySelector("dialog.process-dialog[open] li")?.innerText ?? "";`)));
    await session.execute(mark);
    const [window] = await appWindows();
    const clickAt = async (rect, count, delay) => {
      const [win] = await appWindows();
      await xdotool("mousemove", "--sync", String(win.x + rect.x + rect.width / 2), String(win.y + rect.y + rect.height / 2));
      await xdotool("click", "--repeat", String(count), "--delay", String(delay), "1");
    };
    await clickAt(await guardButton(session, "stop"), 1, 0);
    // The polite close runs (a few seconds): the dialog says so, and spins.
    await spinnerTurns(session, window.id, "dialog.process-dialog[open]");
    await waitFor("the failed close", async () => {
      await session.execute(mark);
      return session.execute(`return !!document.querySelector('dialog.process-dialog[open] button[data-e2e="force"]');`);
    });
    assert.ok(stubborn.alive(), "the polite close left it running");

    // Whatever the language, the size and the speed of the clicks: the
    // confirmation shows, and nothing is forced.
    const warning = {
      ko: "강제 종료하면 저장하지 않은 내용과 진행 중인 작업을 잃을 수 있습니다. 아래 프로그램을 강제 종료할까요?",
      en: "Force quitting can lose unsaved changes and interrupt active work. Force quit the programs below?",
    };
    for (const lang of ["ko", "en"]) {
      await session.execute("window.__tessaryTest.setPageLocale(args[0]); return true;", lang);
      for (const [width, height] of SIZES) {
        await setSize(session, width, height);
        for (const [count, delay] of [[2, 40], [2, 250], [3, 80]]) {
          const what = `${lang}, ${width}×${height}, ${count} clicks ${delay} ms apart`;
          await session.execute(mark);
          await session.execute(`window.__forced = false; window.__warned = false;
            const dialog = document.querySelector("dialog.process-dialog");
            window.__watch?.disconnect();
            window.__watch = new MutationObserver(() => {
              if (dialog.getAttribute("aria-busy") === "true") window.__forced = true;
              if (dialog.querySelector("#process-dialog-description")?.innerText === args[0]) window.__warned = true;
            });
            window.__watch.observe(dialog, { subtree: true, childList: true, characterData: true, attributes: true });
            return true;`, warning[lang]);
          await clickAt(await guardButton(session, "force"), count, delay);
          await waitFor(`the confirmation (${what})`, () => session.execute("return window.__warned;"));
          // Past the time the confirmation's button waits, and a frame on.
          await sleep(1000);
          await session.painted();
          assert.equal(await session.execute("return window.__forced;"), false, `nothing forced (${what})`);
          assert.ok(stubborn.alive(), `still running (${what})`);
          if (count === 2 && delay === 40) {
            await run("import", ["-display", env.DISPLAY, "-window", "root", join(artifacts, `shell-force-confirm-${lang}-${width}x${height}.png`)]);
          }
          // Back to the question, when the clicks left the confirmation open.
          await session.execute(mark);
          if (await session.execute(`return !!document.querySelector('dialog.process-dialog[open] button[data-e2e="back"]');`)) {
            await clickAt(await guardButton(session, "back"), 1, 0);
          }
          await waitFor(`the question again (${what})`, async () => {
            await session.execute(mark);
            return session.execute(`return !!document.querySelector('dialog.process-dialog[open] button[data-e2e="force"]');`);
          });
        }
      }
    }

    // A click of its own on the confirmation's button forces the quit, and the apply goes on.
    await clickAt(await guardButton(session, "force"), 1, 0);
    await waitFor("the confirmation's button to take a click", async () => {
      await session.execute(mark);
      return session.execute(`const b = document.querySelector('dialog.process-dialog[open] button[data-e2e="confirm"]'); return !!b && !b.disabled;`);
    });
    await clickAt(await guardButton(session, "confirm"), 1, 0);
    await waitFor("the forced quit", () => !stubborn.alive());
    await reach(session, TEXTS.en.done, "applied after the forced quit");
  } finally {
    stubborn.stop();
    await session.setWindowSize(880, 740).catch(() => {});
    await session.end();
  }
});
