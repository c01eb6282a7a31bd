import assert from "node:assert/strict";
import { test } from "node:test";

import { ProcessGuard, approvedRecords, processCounts } from "../src/processGuard.js";

const P = (pid, name = "Claude Code") => ({ program: "claude", name, pid, startedAt: pid, executable: "/c", isApp: false });

// Runs the guard against scripted answers: `lists` are the inspect answers
// (an Error-free text to throw is given as {reject}), `stops` the stop answers,
// `choices` what the user picks at each question.
async function script({ lists = [], stops = [], choices = [] }) {
  const log = [];
  const asked = [];
  const guard = new ProcessGuard();
  const next = (queue) => {
    const item = queue.shift();
    if (item && item.reject !== undefined) return Promise.reject(item.reject);
    return Promise.resolve(item);
  };
  await guard.run(
    "claude",
    {
      inspect: (tool) => {
        log.push(`inspect ${tool}`);
        return next(lists);
      },
      stop: (tool, processes, force) => {
        log.push(`stop ${processes.map((p) => p.pid).join(",")} ${force}`);
        return next(stops);
      },
      busy: () => log.push("busy"),
      ask: (state) => {
        asked.push(state);
        return Promise.resolve(choices.shift());
      },
    },
    async (proceeded) => log.push(`work ${proceeded}`),
  );
  return { log, asked };
}

test("nothing running: the work runs without a question", async () => {
  const { log, asked } = await script({ lists: [[]] });
  assert.deepEqual(log, ["busy", "inspect claude", "busy", "work false"]);
  assert.equal(asked.length, 0);
});

test("cancel, continue, retry", async () => {
  let r = await script({ lists: [[P(1)]], choices: ["cancel"] });
  assert.deepEqual(r.log, ["busy", "inspect claude"]);
  assert.deepEqual(r.asked, [{ processes: [P(1)], failed: false, changed: false }]);

  r = await script({ lists: [[P(1)]], choices: ["continue"] });
  assert.deepEqual(r.log.slice(-2), ["busy", "work true"]);

  r = await script({ lists: [{ reject: "no list" }, []], choices: ["retry"] });
  assert.deepEqual(r.asked, [{ processes: [], error: "no list", failed: false, changed: false }]);
  assert.deepEqual(r.log, ["busy", "inspect claude", "busy", "inspect claude", "busy", "work false"]);
});

test("stop: failed, errors kept only while something remains, force, changed", async () => {
  const r = await script({
    lists: [[P(1), P(2)]],
    stops: [
      { remaining: [P(2)], errors: ["Claude Code (PID 2)"], changed: false },
      { remaining: [P(2), P(3)], errors: [], changed: true },
      { remaining: [], errors: ["dropped"], changed: false },
    ],
    choices: ["stop", "force", "stop"],
  });
  assert.deepEqual(r.asked.slice(1), [
    { processes: [P(2)], error: "Claude Code (PID 2)", failed: true, changed: false },
    { processes: [P(2), P(3)], failed: false, changed: true },
  ]);
  assert.deepEqual(
    r.log.filter((l) => !l.startsWith("busy")),
    ["inspect claude", "stop 1,2 false", "stop 2 true", "stop 2,3 false", "work false"],
  );

  const rejected = await script({ lists: [[P(1)]], stops: [{ reject: "stop failed" }], choices: ["stop", "cancel"] });
  assert.deepEqual(rejected.asked[1], { processes: [], error: "stop failed", failed: false, changed: false });
  const noErrors = await script({ lists: [[P(1)]], stops: [{ remaining: [P(1)], errors: [], changed: false }], choices: ["stop", "cancel"] });
  assert.deepEqual(noErrors.asked[1], { processes: [P(1)], failed: true, changed: false });
});

test("a second run while one is under way does nothing, and its end is not the first run's", async () => {
  const guard = new ProcessGuard();
  let release;
  const calls = [];
  const callbacks = {
    inspect: () => new Promise((r) => (release = r)),
    stop: () => {},
    busy: () => {},
    ask: () => Promise.resolve("cancel"),
    ended: () => calls.push("ended"),
  };
  const first = guard.run("codex", callbacks, async () => calls.push("first"));
  await guard.run("codex", callbacks, async () => calls.push("second"));
  assert.deepEqual(calls, []);
  release([]);
  await first;
  assert.deepEqual(calls, ["first", "ended"]);
  await guard.run("codex", { ...callbacks, inspect: async () => [] }, async () => calls.push("third"));
  assert.deepEqual(calls, ["first", "ended", "third", "ended"]);
  // A cancelled run ends too.
  await guard.run("codex", { ...callbacks, inspect: async () => [P(1)] }, async () => calls.push("cancelled"));
  assert.deepEqual(calls, ["first", "ended", "third", "ended", "ended"]);
});

test("the work's failure ends the run and reaches the caller", async () => {
  const guard = new ProcessGuard();
  let ended = 0;
  const callbacks = { inspect: async () => [], stop: () => {}, busy: () => {}, ask: async () => "cancel", ended: () => ended++ };
  await assert.rejects(guard.run("claude", callbacks, async () => Promise.reject("apply failed")), (e) => e === "apply failed");
  assert.equal(guard.running, false);
  assert.equal(ended, 1);
});

test("counts per name in first-seen order; approved records keep their six fields", () => {
  assert.deepEqual(processCounts([P(1), P(2, "ChatGPT"), P(3)]), [
    { name: "Claude Code", count: 2 },
    { name: "ChatGPT", count: 1 },
  ]);
  assert.equal(JSON.stringify(approvedRecords([{ ...P(7), extra: 1 }])), JSON.stringify([P(7)]));
});
