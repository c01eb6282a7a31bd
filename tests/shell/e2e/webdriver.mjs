// A small W3C WebDriver client, and the helpers that start the display and
// the driver the end-to-end tests need. Every process started here is ended
// by the returned stop().
//
// Waiting: a loaded machine makes the window slow, not silent. A window that
// still answers the window manager's ping (its main loop runs) gets up to
// SLOW_LIMIT_MS for one call and waitFor's time-out for one condition; one
// that answers no ping for HUNG_MS is hung, and the wait fails then, saying
// so. Every call that took long is written to the output, so that the log of
// a failed run shows where the time went.
import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { promisify } from "node:util";

export const HUNG_MS = 20000;
export const SLOW_LIMIT_MS = 240000;
const SLOW_CALL_MS = 3000;

// A helper program (xdotool, ImageMagick, xwininfo…); one still running
// after HELPER_LIMIT_MS is killed and fails the call, where a test waiting
// on it would hang with it.
const HELPER_LIMIT_MS = 120000;
const execFileAsync = promisify(execFile);
export const run = (file, args = [], options = {}) =>
  execFileAsync(file, args, { timeout: HELPER_LIMIT_MS, killSignal: "SIGKILL", ...options });
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const buildDir = process.env.TESSARY_BUILD_DIR || "build";
const pingProgram = join(buildDir, "tests/shell/tessary_x_ping");

// The windows whose answers decide whether a wait goes on: each an object
// { display, pid } of a running app (its top-level windows are pinged).
const watched = new Set();
export function watchApp(app) {
  watched.add(app);
  return () => watched.delete(app);
}

// Running, or at least not ended (a zombie has ended).
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// The app's mapped top-level windows, by the process id they carry.
async function windowsOf({ display, pid }) {
  const found = await run("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], {
    env: { ...process.env, DISPLAY: display },
  }).catch(() => ({ stdout: "" }));
  return found.stdout.split("\n").filter(Boolean);
}

// Whether the app's windows answer a ping within `ms`: "yes", "no", or
// "gone" when the app has ended. A window that cannot be asked counts as
// answering.
async function answers(app, ms) {
  if (!alive(app.pid)) return "gone";
  for (const id of await windowsOf(app)) {
    const code = await run(pingProgram, [id, String(ms)], { env: { ...process.env, DISPLAY: app.display } }).then(
      () => 0,
      (e) => e.code,
    );
    if (code === 1) return "no";
  }
  return "yes";
}

// What the processes of the app are doing, for a report of a hung window.
function processStates(pid) {
  const lines = [];
  const visit = (p, depth) => {
    let stat = "";
    try {
      stat = readFileSync(`/proc/${p}/stat`, "utf8");
    } catch {
      return;
    }
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    let wchan = "";
    try {
      wchan = readFileSync(`/proc/${p}/wchan`, "utf8");
    } catch {}
    lines.push(`${"  ".repeat(depth)}${p} ${name} ${fields[0]} ${wchan}`);
    for (const child of childrenOf(p)) visit(child, depth + 1);
  };
  visit(pid, 0);
  return lines.join("\n");
}

function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) children.push(Number(entry));
    } catch {}
  }
  return children;
}

// Watches the apps while a wait runs, from its third second on; `check()`
// gives why the wait should end now (a hung or ended window), or null.
function watchdog() {
  const start = Date.now();
  const lastAnswer = new Map();
  let verdict = null;
  let busy = false;
  const timer = setInterval(async () => {
    if (busy || verdict || Date.now() - start < 3000) return;
    busy = true;
    try {
      for (const app of watched) {
        const answer = await answers(app, 5000);
        const silent = Date.now() - (lastAnswer.get(app) ?? start);
        if (answer === "gone") verdict = `the app (pid ${app.pid}) has ended`;
        if (answer === "yes") lastAnswer.set(app, Date.now());
        if (answer === "no" && silent >= HUNG_MS)
          verdict = `the window is hung: it answered no ping for ${Math.round(silent / 1000)} s\n${processStates(app.pid)}`;
      }
    } finally {
      busy = false;
    }
  }, 2000);
  return {
    check: () => verdict,
    stop: () => clearInterval(timer),
  };
}

// Polls `fn` until it gives a truthy value. Fails after `timeout` ms, or
// sooner when a watched window is hung or its app has ended.
export async function waitFor(what, fn, { timeout = 60000, every = 100 } = {}) {
  const start = Date.now();
  const end = start + timeout;
  const dog = watchdog();
  let last;
  try {
    for (;;) {
      try {
        last = await fn();
        if (last) {
          const took = Date.now() - start;
          if (took > 15000) console.error(`# waited ${took} ms for ${what}`);
          return last;
        }
      } catch (e) {
        last = e;
      }
      const verdict = dog.check();
      if (verdict) throw new Error(`waiting for ${what}: ${verdict} (last: ${last})`);
      if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${last})`);
      await sleep(every);
    }
  } finally {
    dog.stop();
  }
}

// Xvfb picks a free display itself and tells us which (-displayfd). It
// listens only on the abstract socket, which belongs to the test's network
// namespace, and keeps no lock file: in /tmp, which every namespace shares,
// it would take the socket and the lock of another test's display whose
// process it cannot see. It never resets: a reset when a test's app has
// closed its last connection left the next app, starting meanwhile, no
// server to connect to.
export async function startXvfb() {
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-nolisten", "unix", "-nolock", "-noreset"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  let text = "";
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  displays.add(display);
  return {
    display,
    pid: xvfb.pid,
    stop: () => {
      displays.delete(display);
      xvfb.kill();
    },
  };
}

// The displays started here, for the report of a call that takes long.
const displays = new Set();
async function displaysAnswer() {
  const lines = [];
  for (const display of displays) {
    const answered = await run("xdpyinfo", ["-display", display], { timeout: 5000 }).then(() => "answers", () => "does not answer");
    lines.push(`the X server of ${display} ${answered}`);
  }
  return lines.join("; ");
}

async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

export async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: ["ignore", "ignore", "inherit"],
  });
  const base = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => (await fetch(`${base}/status`)).ok);
  return { base, pid: driver.pid, display: env.DISPLAY, stop: () => driver.kill() };
}

export class Session {
  // The driver starts the app; the session watches it from then on.
  static async create(driver, binary) {
    const before = new Set(childrenOf(driver.pid));
    const answer = await request(
      driver.base,
      "POST",
      "/session",
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } } },
      driver.pid,
    );
    const session = new Session(driver.base, answer.sessionId);
    session.display = driver.display;
    session.driverPid = driver.pid;
    const pid = childrenOf(driver.pid).find((p) => !before.has(p));
    if (pid) {
      session.pid = pid;
      session.unwatch = watchApp({ display: driver.display, pid });
    }
    return session;
  }

  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.unwatch = () => {};
  }

  send(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body, this.driverPid);
  }

  // Runs `body` in the page as an async function of `args`; its result comes back.
  execute(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ value }), (error) => done({ error: typeof error === "string" ? error : String(error) }));`;
    return this.send("POST", "/execute/async", { script, args }).then((r) => {
      if (r && "error" in r) throw new PageError(r.error);
      return r ? r.value : r;
    });
  }

  // A page call through the page's own shell module: { resolved } or { rejected }.
  invoke(cmd, args) {
    return this.execute(
      `return window.__tessaryTest.invoke(args[0], args[1]).then((v) => ({ resolved: v }), (e) => ({ rejected: e }));`,
      cmd,
      args,
    );
  }

  url() {
    return this.send("GET", "/url");
  }

  async findCss(selector) {
    const found = await this.send("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  click(element) {
    return this.send("POST", `/element/${element}/click`, {});
  }

  // Replaces the text of an input the way a user types it.
  async type(selector, text) {
    const element = await this.findCss(selector);
    await this.send("POST", `/element/${element}/clear`, {});
    await this.send("POST", `/element/${element}/value`, { text });
  }

  setWindowSize(width, height) {
    return this.send("POST", "/window/rect", { width, height });
  }

  // Resolves once the page has painted what it shows now: two frames on.
  painted() {
    return this.execute("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  }

  // The app paints without GPU compositing, and then WebKit takes the
  // screenshot at the page's next paint: a speck of near-transparency in the
  // top-left pixel repaints on every frame until the screenshot is in.
  async screenshot() {
    await this.execute(`
      const speck = document.createElement("div");
      speck.id = "__tessary_repaint";
      speck.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
      document.documentElement.appendChild(speck);
      let n = 0;
      const tick = () => {
        if (!speck.isConnected) return;
        speck.style.background = n++ % 2 ? "rgba(0,0,0,0.004)" : "transparent";
        requestAnimationFrame(tick);
      };
      tick();
      return true;`);
    try {
      return Buffer.from(await this.send("GET", "/screenshot"), "base64");
    } finally {
      await this.execute(`document.getElementById("__tessary_repaint")?.remove(); return true;`).catch(() => {});
    }
  }

  // Ends the app, and waits until it has ended: a window of it still on the
  // screen would be taken for the next test's. The screen as it was before
  // is kept (Session.lastScreen), for a test that fails to leave behind.
  async end() {
    this.unwatch();
    Session.lastScreen = await run("import", ["-display", this.display, "-window", "root", "png:-"], {
      encoding: "buffer",
      maxBuffer: 1 << 26,
    }).then((r) => r.stdout, () => null);
    await this.send("DELETE", "").catch(() => {});
    if (!this.pid) return;
    await waitFor("the app to end", () => !alive(this.pid), { timeout: 30000 }).catch(() => {
      console.error(`# the app (pid ${this.pid}) did not end within 30 s of its session: killed`);
      process.kill(this.pid, "SIGKILL");
    });
  }
}

// Ends a process the test started, and waits until it has.
export async function endProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
  child.kill();
  const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
  await exited;
  clearTimeout(timer);
}

export class PageError extends Error {}

// One WebDriver call. It waits as long as the watched windows answer their
// pings (up to SLOW_LIMIT_MS), and fails once one is hung or its app ended.
// A call that takes long says what the driver's processes are doing.
async function request(base, method, path, body, driverPid) {
  const started = Date.now();
  const controller = new AbortController();
  const dog = watchdog();
  const limit = setTimeout(() => controller.abort(), SLOW_LIMIT_MS);
  const check = setInterval(() => {
    if (dog.check()) controller.abort();
  }, 500);
  const report = (after) =>
    setTimeout(async () => {
      const name = path.replace(/\/session\/[^/]+/, "");
      console.error(`# WebDriver ${method} ${name}: no answer after ${after / 1000} s; ${await displaysAnswer()}; the driver's processes:`);
      if (driverPid) console.error(processStates(driverPid).replace(/^/gm, "#   "));
    }, after);
  const reports = [report(30000), report(120000)];
  try {
    const response = await fetch(base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: controller.signal,
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  } catch (e) {
    if (!controller.signal.aborted) throw e;
    const why = dog.check() ?? `no answer within ${SLOW_LIMIT_MS} ms, though the window answers its pings`;
    throw new Error(`${method} ${path}: ${why}`);
  } finally {
    clearTimeout(limit);
    clearInterval(check);
    reports.forEach(clearTimeout);
    dog.stop();
    const took = Date.now() - started;
    if (took > SLOW_CALL_MS) console.error(`# WebDriver ${method} ${path.replace(/\/session\/[^/]+/, "")} took ${took} ms`);
  }
}
