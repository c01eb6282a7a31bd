// The real tessary-tool under Xvfb, driven through WebKitWebDriver: the
// window, the page language across restarts, the bridge, the link opener and
// the navigation rules. Leaves screenshots in build/artifacts/.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { run, Session, sleep, startDriver, startXvfb, waitFor } from "./webdriver.mjs";

const buildDir = process.env.TESSARY_BUILD_DIR || "build";
const app = join(buildDir, "tessary-tool");
const artifacts = join(buildDir, "artifacts");
const KO_TITLE = "Tessary 코딩도구 설정";
const EN_TITLE = "Tessary Coding Tool Setup";

let xvfb, driver, home, env, opened;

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

// The app's top-level windows on the display, from the X server itself.
async function appWindows() {
  const { stdout } = await run("xwininfo", ["-display", env.DISPLAY, "-root", "-children"]);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) .*"kr\.dalvoren\.tessary\.tool"/gm)].map((m) => m[1]);
  const windows = [];
  for (const id of ids) {
    const info = (await run("xwininfo", ["-display", env.DISPLAY, "-id", id])).stdout;
    if (!/Map State: IsViewable/.test(info)) continue;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
    const props = (await run("xprop", ["-display", env.DISPLAY, "-id", id, "_NET_WM_NAME", "WM_NORMAL_HINTS"])).stdout;
    windows.push({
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

async function startApp() {
  const session = await Session.create(driver.base, app);
  await waitFor("the page to mount", () => session.execute("return !!window.__tessaryTest && !document.getElementById('boot');"));
  return session;
}

before(async () => {
  assert.ok(existsSync(app), `${app} is built`);
  mkdirSync(artifacts, { recursive: true });
  home = mkdtempSync(join(tmpdir(), "tessary-e2e-"));
  fakeBrowser(home);
  xvfb = await startXvfb();
  env = {
    PATH: process.env.PATH,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    // A Korean desktop (the locale need not be installed: the languages follow the names).
    LANG: "ko_KR.UTF-8",
    LANGUAGE: "ko_KR:ko",
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
  };
  driver = await startDriver(env);
});

after(async () => {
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

    await sleep(1000); // let WebKit write local storage before the app ends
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
    await session.execute(`window.__tessaryTest.setPageLocale("en"); return true;`);
    await waitFor("the English native title", async () => (await appWindows())[0]?.title === EN_TITLE);
    const page = await session.execute(`return { lang: document.documentElement.lang, title: document.title,
      stored: localStorage.getItem("tessary-tool.locale") };`);
    assert.deepEqual(page, { lang: "en", title: EN_TITLE, stored: "en" });
    await sleep(1000);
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
    await sleep(200);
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
      const found = await appWindows();
      return found.length ? found : null;
    }, { every: 20 });
    // Every capture is the bare page colour until the wizard paints over it;
    // no frame is blank white or lacks the page colour.
    let painted = false;
    for (let i = 0; i < 40 && !painted; i++) {
      const { stdout } = await run("convert", [`x:${window.id}`, "-format", "%c", "histogram:info:-"], {
        env: { ...process.env, DISPLAY: env.DISPLAY },
      });
      const colours = [...new Set([...stdout.matchAll(/srgba?\((\d+,\d+,\d+)/g)].map((m) => m[1]))];
      if (colours.length === 1) assert.deepEqual(colours, ["246,247,251"]);
      else {
        assert.ok(colours.includes("246,247,251"), `a frame without the page colour: ${colours.join(" ")}`);
        painted = true;
      }
    }
    assert.ok(painted, "the wizard never painted");
  } finally {
    copy.kill();
  }
});

test("a second copy opens a second window", async () => {
  const session = await startApp();
  const second = spawn(app, [], { env, stdio: "ignore" });
  try {
    await waitFor("two windows", async () => (await appWindows()).length === 2);
  } finally {
    second.kill();
    await session.end();
  }
});

test("screenshots of the running window", async () => {
  const session = await startApp();
  try {
    await sleep(300);
    writeFileSync(join(artifacts, "shell-window.png"), await session.screenshot());
    await run("import", ["-display", env.DISPLAY, "-window", "root", join(artifacts, "shell-screen.png")]);
    // The boot screen, put back into the running page, so its look can be checked.
    await session.execute(`
      const html = await (await fetch("/index.html")).text();
      const boot = new DOMParser().parseFromString(html, "text/html").getElementById("boot");
      document.getElementById("root").replaceChildren(document.importNode(boot, true));
      document.documentElement.lang = "ko";
      return true;`);
    await sleep(6800); // the slow-start line fades in after 6 s
    writeFileSync(join(artifacts, "shell-boot-screen.png"), await session.screenshot());

    // A sample of the stylesheet's classes, to check the page's look by eye.
    const sample = readFileSync(new URL("./style-sample.html", import.meta.url), "utf8");
    await session.execute(`document.getElementById("root").innerHTML = args[0]; return true;`, sample);
    await sleep(300);
    writeFileSync(join(artifacts, "shell-styles.png"), await session.screenshot());
  } finally {
    await session.end();
  }
});
