import assert from "node:assert/strict";
import { test } from "node:test";

import { applyDocumentLocale, applyPageLocale } from "../src/locale.js";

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
