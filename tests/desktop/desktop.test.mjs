// The app as a desktop sees it, from what `make install` puts in place: the
// desktop entry and the metainfo (and their validators), the icon at every
// size, the version record, and the window with its icon in a window
// manager's frame under Xvfb. Leaves the images in build/artifacts/.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { after, before, test } from "node:test";

import { endProcess, run, startXvfb, waitFor, watchApp } from "../shell/e2e/webdriver.mjs";

const buildDir = process.env.TESSARY_BUILD_DIR || "build";
const sourceDir = process.env.TESSARY_SOURCE_DIR || ".";
const artifacts = join(buildDir, "artifacts");
const APP_ID = "kr.dalvoren.tessary.tool";
const SIZES = [16, 24, 32, 48, 64, 128, 256];
const version = JSON.parse(readFileSync(join(sourceDir, "page/package.json"), "utf8")).version;

let dest, share;

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  dest = mkdtempSync(join(tmpdir(), "tessary-install-"));
  await run("cmake", ["--install", buildDir, "--prefix", "/usr"], { env: { ...process.env, DESTDIR: dest } });
  share = join(dest, "usr/share");
});

after(() => {
  if (dest) rmSync(dest, { recursive: true, force: true });
});

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => relative(dir, join(e.parentPath ?? e.path, e.name)))
    .sort();
}

// The keys of the [Desktop Entry] group.
function desktopEntry(text) {
  const lines = text.split("\n");
  assert.equal(lines[0], "[Desktop Entry]");
  return Object.fromEntries(lines.slice(1).filter((l) => l.includes("=")).map((l) => l.split(/=(.*)/s).slice(0, 2)));
}

function pngSize(file) {
  const data = readFileSync(file);
  assert.equal(data.toString("latin1", 1, 4), "PNG", `${file} is a PNG`);
  return [data.readUInt32BE(16), data.readUInt32BE(20)];
}

const entryPath = () => join(share, "applications", `${APP_ID}.desktop`);

test("make install puts the two programs, the entry, the metainfo and the icons under the prefix", () => {
  const icons = SIZES.map((s) => `share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`);
  const expected = [
    "bin/tessary-invoke",
    "bin/tessary-tool",
    `share/applications/${APP_ID}.desktop`,
    ...icons,
    `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    `share/metainfo/${APP_ID}.metainfo.xml`,
  ].sort();
  assert.deepEqual(filesUnder(join(dest, "usr")), expected);
});

test("the desktop entry validates and matches the window by the app id", async () => {
  const { stdout, stderr } = await run("desktop-file-validate", [entryPath()]);
  assert.equal(stdout + stderr, "", "no errors, warnings or hints");
  const entry = desktopEntry(readFileSync(entryPath(), "utf8"));
  assert.deepEqual(
    {
      Name: entry.Name,
      "Name[ko]": entry["Name[ko]"],
      Comment: entry.Comment,
      "Comment[ko]": entry["Comment[ko]"],
      Icon: entry.Icon,
      StartupWMClass: entry.StartupWMClass,
    },
    {
      Name: "Tessary Tool",
      "Name[ko]": "Tessary 코딩도구 설정",
      Comment: "Connects coding tools to the Tessary LLM gateway",
      "Comment[ko]": "Tessary 코딩도구 설정 도우미",
      Icon: APP_ID,
      StartupWMClass: APP_ID,
    },
  );
  assert.ok(existsSync(join(dest, "usr/bin", entry.Exec)), `Exec=${entry.Exec} is installed`);
  assert.ok(existsSync(join(dest, "usr/bin", entry.TryExec)), `TryExec=${entry.TryExec} is installed`);
});

test("the metainfo validates, launches the desktop entry and carries this release", async () => {
  const file = join(share, "metainfo", `${APP_ID}.metainfo.xml`);
  await run("appstreamcli", ["validate", "--no-net", "--pedantic", file]);
  const text = readFileSync(file, "utf8");
  assert.match(text, new RegExp(`<id>${APP_ID}</id>`));
  const launchable = text.match(/<launchable type="desktop-id">([^<]+)<\/launchable>/)[1];
  assert.ok(existsSync(join(share, "applications", launchable)), `${launchable} is installed`);
  const releases = [...text.matchAll(/<release version="([^"]+)" date="(\d{4}-\d\d-\d\d)"/g)].map((m) => m[1]);
  assert.deepEqual(releases, [version]);
});

test("tessary-tool --version prints the version record, also without a display", async () => {
  const { DISPLAY, WAYLAND_DISPLAY, ...noDisplay } = process.env;
  const { stdout } = await run(join(dest, "usr/bin/tessary-tool"), ["--version"], { env: noDisplay });
  assert.equal(stdout, `Tessary Tool ${version}\n`);
});

test("the entry's icon is in the theme at every size, drawn from icon.svg", async () => {
  const icon = desktopEntry(readFileSync(entryPath(), "utf8")).Icon;
  const theme = join(share, "icons/hicolor");
  for (const size of SIZES) {
    assert.deepEqual(pngSize(join(theme, `${size}x${size}/apps/${icon}.png`)), [size, size], `${size} px`);
  }
  assert.equal(
    readFileSync(join(theme, `scalable/apps/${icon}.svg`), "utf8"),
    readFileSync(join(sourceDir, "desktop/icon.svg"), "utf8"),
  );
  // The three sizes a desktop shows most, as they are and side by side on a
  // light and a dark panel (the 16 px one also enlarged, pixel for pixel).
  const shown = [16, 48, 256].map((size) => {
    const out = join(artifacts, `desktop-icon-${size}.png`);
    copyFileSync(join(theme, `${size}x${size}/apps/${icon}.png`), out);
    return out;
  });
  const row = (bg) => [
    "(", shown[0], "(", shown[0], "-filter", "point", "-resize", "800%", ")", shown[1], shown[2],
    "-bordercolor", bg, "-border", "16", "-background", bg, "-gravity", "center", "+append", ")",
  ];
  await run("convert", [...row("#f6f7fb"), ...row("#1f2430"), "-append", join(artifacts, "desktop-icons.png")]);
});

// X window properties, read with xprop.
async function property(display, id, name) {
  const where = id === "root" ? ["-root"] : ["-id", id];
  return (await run("xprop", ["-display", display, ...where, name])).stdout;
}

test("the window carries the icon and the app id as its class, in an openbox frame", async (t) => {
  const xvfb = await startXvfb();
  const home = mkdtempSync(join(tmpdir(), "tessary-desktop-"));
  const env = {
    PATH: process.env.PATH,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    LANG: "C.UTF-8",
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, "no-session-bus")}`,
  };
  const wm = spawn("openbox", [], { env, stdio: "ignore" });
  t.after(() => {
    wm.kill();
    xvfb.stop();
    rmSync(home, { recursive: true, force: true });
  });
  // The window manager in charge (it names itself on the root window)
  // before the window it is to frame appears.
  await waitFor("openbox", async () => /window id # 0x/.test(await property(xvfb.display, "root", "_NET_SUPPORTING_WM_CHECK")));
  // The program from the build folder: its icon comes from inside it, no
  // theme on this machine has it.
  const app = spawn(join(buildDir, "tessary-tool"), [], { env, stdio: ["ignore", "ignore", "inherit"] });
  t.after(() => endProcess(app));

  const unwatch = watchApp({ display: xvfb.display, pid: app.pid });
  t.after(unwatch);
  const client = await waitFor("the window with the page's title", async () => {
    const { stdout } = await run("xwininfo", ["-display", xvfb.display, "-root", "-tree"]);
    return stdout.match(/^\s+(0x[0-9a-f]+) "Tessary Coding Tool Setup": \("([^"]+)" "([^"]+)"\)/m);
  });
  const [, id, instance, klass] = client;
  assert.deepEqual([instance, klass], [APP_ID, APP_ID]);

  const icons = [...(await property(xvfb.display, id, "_NET_WM_ICON")).matchAll(/Icon \((\d+) x (\d+)\)/g)]
    .map((m) => Number(m[1]))
    .sort((a, b) => a - b);
  // GTK leaves out what does not fit in one X request (256 px).
  assert.deepEqual(icons, [16, 24, 32, 48, 64, 128]);

  // The frame: openbox draws the title bar above the window, the icon at its
  // left end; those pixels are the icon's indigo. Openbox places the window
  // and draws its frame in its own time: each look reads where it is now.
  const shot = join(artifacts, "desktop-window-frame.png");
  let frame = null;
  await waitFor("the icon in the title bar", async () => {
    const extents = (await property(xvfb.display, id, "_NET_FRAME_EXTENTS")).match(/= (\d+), (\d+), (\d+), (\d+)/);
    if (!extents) return false;
    const [left, , top] = extents.slice(1).map(Number);
    const info = (await run("xwininfo", ["-display", xvfb.display, "-id", id])).stdout;
    const x = Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]) - left;
    const y = Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]) - top;
    await run("import", ["-display", xvfb.display, "-window", "root", shot]);
    const strip = (await run("convert", [shot, "-crop", `32x${top}+${x}+${y}`, "+repage", "-depth", "8", "rgb:-"], {
      encoding: "buffer",
    })).stdout;
    let indigo = 0;
    for (let i = 0; i + 2 < strip.length; i += 3) {
      const [r, g, b] = [strip[i], strip[i + 1], strip[i + 2]];
      if (b > 150 && b - r > 60 && b - g > 60) indigo += 1;
    }
    frame = { x, y, top, indigo };
    return indigo >= 40;
  }).catch((e) => {
    throw new Error(`${e.message}; the title bar's left end: ${JSON.stringify(frame)}`);
  });
  assert.ok(frame.top >= 16, `a title bar (${frame.top} px)`);
  // The title bar's left end, enlarged, to look at.
  await run("convert", [shot, "-crop", `160x${frame.top}+${frame.x}+${frame.y}`, "+repage", "-filter", "point", "-resize", "400%",
    join(artifacts, "desktop-window-titlebar.png")]);
});
