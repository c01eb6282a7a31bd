import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

import {
  applyDocumentLocale,
  applyPageLocale,
  isLocale,
  readStoredLocale,
  resolveInitialLocale,
  STORAGE_KEY,
  storeLocale,
} from "../src/locale.js";

// [stored, preferred languages, browser language, expected]
const CASES = [
  ["en", ["ko-KR"], "ko-KR", "en"], // a stored language wins over a Korean browser
  ["ko", ["en-US"], "en-US", "ko"],
  ["EN", ["ko-KR"], "ko-KR", "ko"], // not a language of the page: the browser decides
  ["fr", ["en-US"], "en-US", "en"],
  ["", ["ko"], "ko", "ko"],
  [null, ["ko-KR"], "en-US", "ko"], // the first preferred language before the browser language
  [null, ["KO"], "", "ko"],
  [null, ["ko_KR"], "", "en"], // cut only at "-"
  [null, ["en-US", "ko-KR"], "ko-KR", "en"],
  [null, ["kor"], "", "en"],
  [null, ["ko-"], "", "ko"],
  [null, [], "ko-KR", "ko"], // an empty list: the browser language
  [null, [""], "ko-KR", "ko"], // an empty first entry: the browser language
  [null, undefined, "ko", "ko"],
  [null, null, "", "en"], // nothing at all
  [null, undefined, undefined, "en"],
  [undefined, ["C"], "C", "en"],
];

test("resolveInitialLocale: stored value, then the browser", () => {
  for (const [stored, languages, language, expected] of CASES) {
    assert.equal(
      resolveInitialLocale(stored, languages, language),
      expected,
      JSON.stringify({ stored, languages, language }),
    );
  }
});

test("isLocale: exactly ko and en", () => {
  for (const v of ["ko", "en"]) assert.equal(isLocale(v), true);
  for (const v of ["KO", "En", "ko-KR", " ko", "", null, undefined, "fr"]) assert.equal(isLocale(v), false);
});

// The inline boot-language script of index.html, run on its own, must pick the
// same language as resolveInitialLocale for every case above.
function bootScript() {
  const html = readFileSync(new URL("../index.html", import.meta.url), "utf8");
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  assert.equal(scripts.length, 1, "one inline script");
  return scripts[0];
}

function runBoot(script, { storage, languages, language }) {
  const documentElement = { lang: "ko" };
  const context = {
    document: { documentElement },
    navigator: { languages, language },
    window: {
      get localStorage() {
        if (storage === "throws") throw new Error("SecurityError");
        return storage;
      },
    },
  };
  vm.runInNewContext(script, context);
  return documentElement.lang;
}

const memoryStorage = (value) => ({ getItem: (key) => (key === STORAGE_KEY ? value : null) });

test("the boot-language script follows the same rule", () => {
  const script = bootScript();
  for (const [stored, languages, language, expected] of CASES) {
    const storage = memoryStorage(stored === undefined ? null : stored);
    assert.equal(runBoot(script, { storage, languages, language }), expected, JSON.stringify({ stored, languages }));
  }
});

test("the boot-language script survives unreadable storage", () => {
  const script = bootScript();
  assert.equal(runBoot(script, { storage: "throws", languages: ["ko-KR"], language: "ko-KR" }), "ko");
  assert.equal(runBoot(script, { storage: "throws", languages: ["en-US"], language: "ko-KR" }), "en");
  const throwingGet = { getItem: () => { throw new Error("denied"); } };
  assert.equal(runBoot(script, { storage: throwingGet, languages: [], language: "ko" }), "ko");
  assert.equal(runBoot(script, { storage: null, languages: [], language: "" }), "en");
});

test("reading and writing the stored language never throws", () => {
  const throwing = {
    getItem() { throw new Error("denied"); },
    setItem() { throw new Error("QuotaExceededError"); },
  };
  assert.equal(readStoredLocale(throwing), null);
  assert.equal(readStoredLocale(null), null);
  assert.equal(storeLocale(throwing, "en"), false);

  const saved = new Map();
  const storage = { getItem: (k) => saved.get(k) ?? null, setItem: (k, v) => saved.set(k, v) };
  assert.equal(storeLocale(storage, "en"), true);
  assert.equal(saved.get("tessary-tool.locale"), "en");
  assert.equal(readStoredLocale(storage), "en");
});

const fakeDocument = () => ({ documentElement: { lang: "ko" }, title: "Tessary 코딩도구 설정" });

test("applyDocumentLocale sets the document language and title", () => {
  const doc = fakeDocument();
  applyDocumentLocale(doc, "en", "Tessary Coding Tool Setup");
  assert.equal(doc.documentElement.lang, "en");
  assert.equal(doc.title, "Tessary Coding Tool Setup");
});

test("the language effect stores, retitles the document and the window", async () => {
  const doc = fakeDocument();
  const saved = new Map();
  const storage = { setItem: (k, v) => saved.set(k, v) };
  const titles = [];
  await applyPageLocale("en", { doc, storage, setTitle: async (t) => titles.push(t) });
  assert.equal(saved.get("tessary-tool.locale"), "en");
  assert.equal(doc.documentElement.lang, "en");
  assert.equal(doc.title, "Tessary Coding Tool Setup");
  assert.deepEqual(titles, ["Tessary Coding Tool Setup"]);

  await applyPageLocale("ko", { doc, storage, setTitle: async (t) => titles.push(t) });
  assert.equal(saved.get("tessary-tool.locale"), "ko");
  assert.equal(doc.title, "Tessary 코딩도구 설정");
  assert.deepEqual(titles, ["Tessary Coding Tool Setup", "Tessary 코딩도구 설정"]);
});

test("a refused storage write or title change changes the rest all the same", async () => {
  const doc = fakeDocument();
  const storage = { setItem() { throw new Error("QuotaExceededError"); } };
  await applyPageLocale("en", { doc, storage, setTitle: () => Promise.reject("Command shell:set_title not allowed by ACL") });
  assert.equal(doc.documentElement.lang, "en");
  assert.equal(doc.title, "Tessary Coding Tool Setup");
  await applyPageLocale("ko", { doc, storage: null, setTitle: () => { throw new Error("gone"); } });
  assert.equal(doc.documentElement.lang, "ko");
});
