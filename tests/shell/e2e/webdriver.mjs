// A small W3C WebDriver client, and the helpers that start the display and
// the driver the end-to-end tests need. Every process started here is ended
// by the returned stop().
import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import { createServer } from "node:net";
import { promisify } from "node:util";

export const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, fn, { timeout = 15000, every = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(every);
  }
}

// Xvfb picks a free display itself and tells us which (-displayfd).
export async function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let text = "";
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(":" + text.trim());
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return { display, stop: () => xvfb.kill() };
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
  return { base, stop: () => driver.kill() };
}

export class Session {
  static async create(base, binary) {
    const answer = await request(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
      },
    });
    return new Session(base, answer.sessionId);
  }

  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  send(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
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

  end() {
    return this.send("DELETE", "").catch(() => {});
  }
}

export class PageError extends Error {}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(60000), // a stuck app fails the test instead of hanging it
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}
