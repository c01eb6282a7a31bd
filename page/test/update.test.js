import assert from "node:assert/strict";
import { test } from "node:test";

import { APP_VERSION, checkForUpdate, isNewerVersion, parseVersion, parseVersionManifest } from "../src/update.js";

test("parseVersion and isNewerVersion", () => {
  assert.deepEqual(parseVersion(" 0.5.0 "), [0n, 5n, 0n]);
  assert.deepEqual(parseVersion("1.2.99999999999999999999"), [1n, 2n, 99999999999999999999n]);
  for (const bad of ["0.05.0", "0.5", "0.5.0-beta", "v0.5.0", "0.5.0.1", "", "1.٢.3", null, 5]) {
    assert.equal(parseVersion(bad), null, String(bad));
  }
  const cases = [
    ["0.4.11", true],
    ["0.5.0", true],
    ["1.0.0", true],
    ["0.4.10", false],
    ["0.4.9", false],
    ["0.3.99", false],
    ["0.4.x", false],
  ];
  for (const [latest, want] of cases) assert.equal(isNewerVersion(APP_VERSION, latest), want, latest);
  assert.equal(isNewerVersion("9007199254740993.0.0", "9007199254740992.0.0"), false);
});

test("parseVersionManifest", () => {
  const ok = { latestVersion: " 0.5.0 ", downloadUrl: "https://x.example/d" };
  assert.deepEqual(parseVersionManifest({ ...ok, other: 1 }), { latestVersion: "0.5.0", downloadUrl: "https://x.example/d" });
  for (const bad of [
    { ...ok, downloadUrl: "http://x.example/d" },
    { ...ok, downloadUrl: "/tool/download" },
    { ...ok, downloadUrl: "not an address" },
    { ...ok, downloadUrl: 5 },
    { ...ok, latestVersion: "0.05.0" },
    [ok],
    null,
    "0.5.0",
  ]) {
    assert.equal(parseVersionManifest(bad), null, JSON.stringify(bad));
  }
});

test("checkForUpdate: a notice only for a newer published version, silent otherwise", async () => {
  const answer = (status, body) => async (url, init) => {
    assert.equal(init.cache, "no-store");
    return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
  };
  const good = { latestVersion: "0.5.0", downloadUrl: "https://x.example/d" };
  assert.deepEqual(await checkForUpdate("0.4.10", "https://m", answer(200, good)), { version: "0.5.0", downloadUrl: "https://x.example/d" });
  for (const fetchFn of [
    answer(404, good),
    answer(500, good),
    answer(200, "not json"),
    answer(200, { ...good, latestVersion: "0.4.10" }),
    answer(200, null),
    async () => {
      throw new TypeError("network");
    },
  ]) {
    assert.equal(await checkForUpdate("0.4.10", "https://m", fetchFn), null);
  }
});
