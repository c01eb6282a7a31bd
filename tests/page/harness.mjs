// Serves the built page to headless Chromium (started without any network)
// with a stand-in for the native side: the shell's own bridge scripts run in
// the page, and their message handler answers from a script of the test.
import { mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";

const source = process.env.TESSARY_SOURCE_DIR;
const build = process.env.TESSARY_BUILD_DIR;
const { chromium } = createRequire(join(source, "page", "package.json"))("playwright-core");

export const APP = "http://app.test/";
export const MANIFEST = "https://tessary.dalvoren.kr/tool/version.json";
const dist = join(build, "page", "dist");
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// The marker and bridge-world scripts exactly as the shell injects them.
function shellScripts() {
  const text = readFileSync(join(source, "src", "shell", "page_scripts.hpp"), "utf8");
  const pick = (name) => new RegExp(`${name} = R"JS\\(([\\s\\S]*?)\\)JS"`).exec(text)[1];
  return [pick("kShellMarkerScript"), pick("kBridgeScript")];
}

export const artifacts = join(build, "artifacts");

// The product version the page shows (written once, in page/package.json).
export const PAGE_VERSION = JSON.parse(readFileSync(join(source, "page", "package.json"), "utf8")).version;

export async function startBrowser() {
  const dir = mkdtempSync(join(tmpdir(), "tessary-page-"));
  // Chromium in a network namespace of its own: nothing but loopback exists.
  const wrapper = join(dir, "chromium");
  writeFileSync(wrapper, '#!/bin/sh\nexec unshare -n -- /usr/bin/chromium "$@"\n');
  chmodSync(wrapper, 0o755);
  // Its profile, its crash reports and its desktop settings in that folder too.
  const home = join(dir, "home");
  const context = await chromium.launchPersistentContext(join(dir, "profile"), {
    executablePath: wrapper,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_DATA_HOME: join(home, "data"),
    },
    headless: true,
    locale: "en-US",
    viewport: { width: 880, height: 740 },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  mkdirSync(artifacts, { recursive: true });
  return {
    context,
    async stop() {
      await context.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A deferred answer the test releases later.
export function held() {
  let resolve, reject;
  const promise = new Promise((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

// Opens the page with `answers`: command name -> value, or function(args)
// giving a value or a promise (a thrown text is a rejection). Every call is
// recorded with its argument text as the page sent it; the languages the
// shell's bridge script tells (shell:set_language) are kept apart.
export async function openPage(browser, { answers = {}, manifest = null, locale = "en", storage = {} } = {}) {
  const page = await browser.context.newPage();
  const calls = [];
  const opened = [];
  const languages = [];
  const defaults = {
    detect_tools: [],
    load_saved_key: null,
    load_settings: () => {
      throw "no settings";
    },
    inspect_running_processes: [],
    "shell:set_title": null,
    "shell:open_url": (args) => {
      opened.push(args.url);
      return null;
    },
  };
  await page.exposeFunction("__standInBridge", async (message) => {
    const { cmd, args } = JSON.parse(message);
    if (cmd === "shell:set_language") {
      languages.push(args.lang);
      return JSON.stringify({ ok: true, value: null });
    }
    const argsText = message.includes('"args":') ? message.slice(message.indexOf('"args":') + 7, -1) : null;
    calls.push({ cmd, args, argsText });
    const answer = cmd in answers ? answers[cmd] : defaults[cmd];
    try {
      if (answer === undefined) throw `Command ${cmd} not found`;
      const value = typeof answer === "function" ? await answer(args) : answer;
      return JSON.stringify({ ok: true, value: value ?? null });
    } catch (error) {
      return JSON.stringify({ ok: false, error: String(error) });
    }
  });
  const [marker, bridge] = shellScripts();
  await page.addInitScript(
    ({ marker, bridge, locale, storage }) => {
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      localStorage.setItem("tessary-tool.locale", locale);
      window.webkit = { messageHandlers: { tessary: { postMessage: (m) => window.__standInBridge(m) } } };
      (0, eval)(marker);
      (0, eval)(bridge);
    },
    { marker, bridge, locale, storage },
  );
  await page.route("**/*", async (route) => {
    const url = route.request().url();
    if (url.startsWith(APP)) {
      const path = new URL(url).pathname;
      const file = join(dist, path === "/" ? "index.html" : path);
      try {
        const body = readFileSync(file);
        return route.fulfill({ status: 200, contentType: types[extname(file)] ?? "application/octet-stream", body });
      } catch {
        return route.fulfill({ status: 404, body: "" });
      }
    }
    if (url === MANIFEST && manifest) return route.fulfill(manifest);
    return route.abort();
  });
  page.on("pageerror", (e) => {
    throw e;
  });
  await page.goto(APP);
  return { page, calls, opened, languages };
}
