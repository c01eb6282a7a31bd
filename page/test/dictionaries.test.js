import assert from "node:assert/strict";
import { test } from "node:test";

import { messages, processMessages } from "../src/i18n.js";
import { FLOWS, flowSteps } from "../src/wizardFlows.js";

// Key paths of a side: lists are one entry, groups count each key, `mcp` is
// a namespace.
function paths(side, prefix = "") {
  return Object.entries(side).flatMap(([key, value]) => {
    const path = prefix + key;
    if (value && typeof value === "object" && !Array.isArray(value)) return paths(value, `${path}.`);
    return [path];
  });
}

test("both sides of each dictionary have the same keys, 130 and 20 entries", () => {
  for (const [dict, count] of [
    [messages, 130],
    [processMessages, 20],
  ]) {
    assert.deepEqual(Object.keys(dict), ["ko", "en"]);
    assert.deepEqual(paths(dict.ko), paths(dict.en));
    assert.equal(paths(dict.ko).length, count);
    for (const locale of ["ko", "en"]) {
      for (const path of paths(dict[locale])) {
        const value = path.split(".").reduce((v, k) => v[k], dict[locale]);
        const shown = typeof value === "function" ? value("x", "y", "z") : value;
        assert.ok(shown && shown.length > 0, `${locale} ${path}`);
      }
    }
  }
});

test("every step of every flow has its label, heading and sub, and only those steps have texts", () => {
  for (const t of [messages.ko, messages.en]) {
    assert.deepEqual(Object.keys(t.steps), Object.keys(FLOWS));
    for (const flow of Object.keys(FLOWS)) {
      assert.deepEqual(Object.keys(t.steps[flow]), flowSteps(flow), flow);
      for (const texts of Object.values(t.steps[flow])) {
        assert.deepEqual(Object.keys(texts), ["label", "heading", "sub"]);
      }
    }
  }
  assert.equal(messages.ko.restoreTitle.endsWith("유지합니다"), true); // no final full stop
});

test("the function entries", () => {
  const { ko, en } = messages;
  const cases = [
    [en.installed(""), "Installed"],
    [en.installed(null), "Installed"],
    [ko.installed("1.2"), "설치됨 · 1.2"],
    [en.surfaceStatus(true, true, "1.0"), "CLI · App · 1.0"],
    [ko.surfaceStatus(true, true, ""), "CLI · 앱"],
    [en.surfaceStatus(true, false, "1.0"), "CLI · 1.0"],
    [en.surfaceStatus(false, true, "1.0"), "App"],
    [ko.surfaceStatus(false, true, "1.0"), "앱"],
    [en.surfaceStatus(false, false, "1.0"), "Not installed"],
    [en.modelsFound(1), "Found 1 chat model. Pick it from the list."],
    [en.modelsFound(0), "Found 0 chat models. Pick one from the list."],
    [en.modelsFound(2), "Found 2 chat models. Pick one from the list."],
    [ko.modelsFound(1), "chat 타입 모델 1개를 가져왔어요. 목록에서 골라 주세요."],
    [en.restoreSuccess("Codex", "", ""), "Codex: Restored."],
    [ko.restoreSuccess("Codex", "", ""), "Codex: 복원했습니다."],
    [en.restoreSuccess("Codex", "n1 n2", "a · b"), "Codex: n1 n2 (a · b)"],
    [en.mcp.replaceConfirm("A", "B"), "Replace the existing tessary MCP connection?\n\nExisting: A\nNew: B"],
    [en.apiKeyToggle(true), "Hide API key"],
    [ko.apiKeyToggle(false), "API 키 보기"],
    [en.tools.codex.defaultContext(12345), "Context limits were unavailable for 12345 models. A default of 32,768 tokens was used. You can adjust the catalog to match the actual model capabilities."],
    [processMessages.en.stop(processMessages.en.action.apply), "Close and apply"],
    [processMessages.en.proceed(processMessages.en.action.restore), "Just restore"],
    [processMessages.en.force(processMessages.en.action.mcp), "Force quit and connect"],
    [processMessages.ko.count("Codex", 2), "Codex · 2개 실행 중"],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test("both languages have the same texts", () => {
  assert.deepEqual(Object.keys(messages).sort(), ["en", "ko"]);
  assert.deepEqual(Object.keys(messages.ko).sort(), Object.keys(messages.en).sort());
  assert.equal(messages.ko.windowTitle, "Tessary 코딩도구 설정");
  assert.equal(messages.en.windowTitle, "Tessary Coding Tool Setup");
});
