import assert from "node:assert/strict";
import { test } from "node:test";

import { radioStep, radioTabStop } from "../src/radioGroup.js";

// Cards written as letters: C checked, u usable, d disabled, D disabled but checked.
const cards = (text) => [...text].map((c) => ({ checked: c === "C" || c === "D", usable: c === "C" || c === "u" }));

test("the tab stop: the checked card, else the first usable one", () => {
  for (const [group, stop] of [
    ["uuCu", 2],
    ["Cuuu", 0],
    ["uuuu", 0],
    ["dDuu", 2], // a disabled card is never the stop, even when its id is the chosen one
    ["ddud", 2],
    ["dddd", -1],
    ["", -1],
  ]) {
    assert.equal(radioTabStop(cards(group)), stop, group);
  }
});

test("an arrow key moves to the next usable card, round the ends", () => {
  for (const [group, from, delta, to] of [
    ["Cuuu", 0, 1, 1],
    ["uuuC", 3, 1, 0],
    ["Cuuu", 0, -1, 3],
    ["uCuu", 1, -1, 0],
    ["Cdud", 0, 1, 2], // skips a disabled card
    ["udCd", 2, 1, 0],
    ["Cddd", 0, 1, 0], // the only usable card stays
    ["dddd", 0, 1, -1],
  ]) {
    assert.equal(radioStep(cards(group), from, delta), to, `${group} from ${from} by ${delta}`);
  }
});
