// The keyboard rules of a group of choice cards, as native radio groups
// have them: one tab stop, and the arrow keys move the choice.

// Arrow keys and the way each moves: on to the next card or back.
export const RADIO_KEYS = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };

// The card Tab reaches, given each card's { checked, usable }: the checked
// one, else the first usable one; -1 when none is usable.
export function radioTabStop(options) {
  const checked = options.findIndex((o) => o.checked && o.usable);
  return checked >= 0 ? checked : options.findIndex((o) => o.usable);
}

// The card an arrow key moves to from card `from`: the next usable one in
// the direction `delta` (1 or -1), round the ends; -1 when none is usable.
export function radioStep(options, from, delta) {
  const n = options.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + delta * k) % n) + n) % n;
    if (options[i].usable) return i;
  }
  return -1;
}
