import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { test } from "node:test";

const source = readFileSync(new URL("../index.html", import.meta.url), "utf8");

test("the font stylesheet carries the hash of the pretendard 1.3.9 file it points at", () => {
  const require = createRequire(import.meta.url);
  const pkgDir = join(require.resolve("pretendard/package.json"), "..");
  assert.equal(JSON.parse(readFileSync(join(pkgDir, "package.json"), "utf8")).version, "1.3.9");
  const css = readFileSync(join(pkgDir, "dist/web/static/pretendard.css"));
  const integrity = "sha384-" + createHash("sha384").update(css).digest("base64");

  const link = source.match(/<link\s+rel="stylesheet"[^>]*>/)[0];
  assert.match(link, /href="https:\/\/[^"]+\/npm\/pretendard@1\.3\.9\/dist\/web\/static\/pretendard\.css"/);
  assert.ok(link.includes(`integrity="${integrity}"`), `integrity must be ${integrity}`);
  assert.match(link, /crossorigin="anonymous"/);
  assert.match(link, /media="print"/);
  assert.match(link, /onload="this\.media='all'"/);
});

// The built document, as the app serves it.
const built = join(process.env.TESSARY_BUILD_DIR || "../build", "page/dist/index.html");

test("the built head keeps its order", { skip: !existsSync(built) && "no page build" }, () => {
  const html = readFileSync(built, "utf8");
  const order = [
    /<meta charset="UTF-8"/,
    /<meta name="viewport" content="width=device-width, initial-scale=1.0"/,
    /<title>Tessary 코딩도구 설정<\/title>/,
    /<style>/,
    /<script>/,
    /<link rel="preconnect"/,
    /<link\s+rel="stylesheet"\s+href="https:/,
    /<script type="module" crossorigin src="\/assets\/[^"]+\.js"><\/script>/,
    /<link rel="stylesheet" crossorigin href="\/assets\/[^"]+\.css">/,
    /<\/head>/,
    /<div id="root">\s*<div id="boot">/,
  ];
  let at = 0;
  for (const pattern of order) {
    const m = pattern.exec(html.slice(at));
    assert.ok(m, `${pattern} after position ${at}`);
    at += m.index + m[0].length;
  }
  assert.match(html, /<html lang="ko">/);
  for (const cls of ["boot-spinner", "boot-title", "boot-slow"]) assert.ok(html.includes(`class="${cls}"`), cls);
  assert.equal((html.match(/class="boot-ko"/g) || []).length, 2);
  assert.equal((html.match(/class="boot-en"/g) || []).length, 2);
});
