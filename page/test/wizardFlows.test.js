import assert from "node:assert/strict";
import { test } from "node:test";

import { CHOICE_STEP, FLOWS, flowSteps, wizardReducer, wizardStart } from "../src/wizardFlows.js";

const at = (flow, step) => ({ flow, step });
const next = { type: "next", busy: false };
const back = { type: "back", busy: false };
const backTo = (step, busy = false) => ({ type: "backTo", step, busy });
const restart = { type: "restart" };
const answer = (type) => ({ type });
const busy = (action) => ({ ...action, busy: true });

// Per flow: [from, action, to]. A refused move keeps the very state object,
// so React renders nothing.
const MOVES = {
  provider: [
    ["choice", next, "connection"],
    ["connection", next, "summary"],
    ["summary", next, "summary"], // only the apply's answer leads on
    ["summary", answer("applied"), "done"],
    ["connection", answer("applied"), "connection"], // an answer counts only on its step
    ["summary", answer("inspected"), "summary"], // another flow's answer
    ["done", next, "done"], // the last step leads nowhere
    ["done", answer("applied"), "done"],
    ["choice", back, "choice"], // back from the first step
    ["connection", back, "choice"],
    ["summary", back, "connection"],
    ["done", back, "summary"],
    ["choice", busy(next), "choice"], // nothing the user asks while a command runs
    ["summary", busy(back), "summary"],
    ["summary", backTo("connection"), "connection"], // the stepper: a step already reached
    ["done", backTo("choice"), "choice"],
    ["summary", backTo("summary"), "summary"],
    ["connection", backTo("done"), "connection"], // never on
    ["done", backTo("client"), "done"], // another flow's step
    ["done", backTo(undefined), "done"],
    ["done", backTo("summary", true), "done"],
    ["done", restart, "choice"],
    ["connection", { type: "goTo", step: "done" }, "connection"], // no absolute moves
  ],
  mcp: [
    ["choice", next, "client"],
    ["client", next, "client"], // only the check's answer leads on
    ["client", answer("inspected"), "apply"],
    ["client", answer("applied"), "client"], // another flow's answer
    ["apply", next, "apply"], // only the registration's answer leads on
    ["apply", answer("inspected"), "apply"], // an answer counts only on its step
    ["apply", answer("connected"), "done"],
    ["done", next, "done"],
    ["choice", back, "choice"], // back from the first step
    ["client", back, "choice"],
    ["apply", back, "client"],
    ["apply", busy(back), "apply"],
    ["client", busy(next), "client"],
    ["done", backTo("apply"), "apply"],
    ["client", backTo("apply"), "client"], // never on
    ["apply", backTo("summary"), "apply"], // another flow's step
    ["apply", backTo("choice", true), "apply"],
    ["done", restart, "choice"],
  ],
};

test("wizardReducer: every flow's moves, from each step", () => {
  assert.deepEqual(Object.keys(MOVES), Object.keys(FLOWS));
  for (const [flow, moves] of Object.entries(MOVES)) {
    for (const [from, action, to] of moves) {
      const state = at(flow, from);
      const what = JSON.stringify([flow, from, action]);
      const moved = wizardReducer(state, action);
      assert.deepEqual(moved, at(flow, to), what);
      if (to === from) assert.equal(moved, state, `${what} keeps the state`);
    }
  }
});

test("wizardReducer: a card on the choice step switches the flow, nowhere else", () => {
  const choose = (flow) => ({ type: "choose", flow });
  const cases = [
    // [state, flow chosen, expected]
    [wizardStart, "mcp", at("mcp", CHOICE_STEP)],
    [at("mcp", CHOICE_STEP), "provider", wizardStart],
    [at("provider", "connection"), "mcp", at("provider", "connection")],
    [at("mcp", "done"), "provider", at("mcp", "done")],
    [wizardStart, "provider", wizardStart],
    [wizardStart, "gemini", wizardStart],
    [wizardStart, "constructor", wizardStart],
  ];
  for (const [state, flow, expected] of cases) {
    const moved = wizardReducer(state, choose(flow));
    assert.deepEqual(moved, expected, JSON.stringify([state, flow]));
    if (moved.flow === state.flow) assert.equal(moved, state);
  }
  // After a switch the moves are the new flow's.
  const walk = (moves) => moves.reduce(wizardReducer, wizardStart);
  assert.deepEqual(walk([choose("mcp"), next]), at("mcp", "client"));
  assert.deepEqual(walk([choose("mcp"), next, back, choose("provider"), next]), at("provider", "connection"));
  assert.deepEqual(walk([choose("mcp"), next, answer("applied")]), at("mcp", "client"));
});

test("a whole walk through each flow, and the steps' definition", () => {
  const walks = {
    provider: [next, next, answer("applied")],
    mcp: [next, answer("inspected"), answer("connected")],
  };
  for (const [flow, moves] of Object.entries(walks)) {
    let state = at(flow, CHOICE_STEP);
    const seen = [state.step];
    for (const move of moves) {
      state = wizardReducer(state, move);
      seen.push(state.step);
    }
    assert.deepEqual(seen, flowSteps(flow), flow);
    assert.deepEqual(wizardReducer(state, restart), at(flow, CHOICE_STEP), flow);
  }
  assert.deepEqual(wizardStart, at("provider", CHOICE_STEP));
  for (const [flow, steps] of Object.entries(FLOWS)) {
    const names = flowSteps(flow);
    assert.equal(names[0], CHOICE_STEP, flow);
    assert.equal(new Set(names).size, names.length, `${flow}: one name a step`);
    assert.deepEqual(steps.at(-1), { step: "done" }, `${flow}: the last step leads nowhere`);
  }
});
