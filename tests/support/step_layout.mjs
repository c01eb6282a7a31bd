// The layout check of a wizard step, for the page in Chromium and the app in
// WebKit. It runs in the page: Playwright takes the function itself
// (page.evaluate(stepLayout, options)), WebDriver its source, so it uses
// nothing from outside its own body.
//
// Gives what is wrong, one text each: a button of the actions row not fully
// inside the page area and the card, or not the topmost element at its
// centre; an overflowing body not marked, or without a scroll bar that takes
// room; a summary row or note that cannot be brought into view whole. Leaves
// the body at its top. Options for what not every test asks: `fromTop`, the
// body is at its top; `someButton`, the actions row has a button;
// `wholeSummary`, the summary itself is not clipped; `words`, prose breaks
// only between words; `fits`, the body shows whole, with no need to scroll.
export function stepLayout({ fromTop = false, someButton = false, wholeSummary = false, words = false, fits = false } = {}) {
  const card = document.querySelector(".card").getBoundingClientRect();
  const scroller = document.querySelector(".content-scroll");
  const problems = [];
  if (fromTop && scroller.scrollTop !== 0) problems.push(`not at its top: ${scroller.scrollTop}`);
  const buttons = document.querySelectorAll(".actions button");
  if (someButton && buttons.length === 0) problems.push("no button in the actions row");
  for (const button of buttons) {
    const r = button.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    const inside =
      r.height > 0 && r.top >= Math.max(0, card.top) && r.left >= 0 && r.right <= innerWidth &&
      r.bottom <= Math.min(innerHeight, card.bottom);
    if (!inside || !button.contains(hit)) problems.push(`out of reach: ${button.innerText} (inside: ${inside})`);
  }
  const overflows = scroller.scrollHeight > scroller.clientHeight + 1;
  if (fits && overflows) problems.push(`does not fit: ${scroller.scrollHeight - scroller.clientHeight} px to scroll`);
  if (overflows !== document.querySelector(".actions").classList.contains("overflowing")) problems.push("overflow not marked");
  if (overflows && scroller.offsetWidth - scroller.clientWidth < 8) problems.push("no scroll bar");
  const summary = document.querySelector(".summary");
  if (wholeSummary && summary && summary.scrollHeight > summary.clientHeight + 1) problems.push("the summary is clipped");
  const bounds = scroller.getBoundingClientRect();
  for (const row of document.querySelectorAll(".summary-row, .info-box")) {
    row.scrollIntoView({ block: "nearest" });
    const r = row.getBoundingClientRect();
    if (r.height < 20 || r.top < bounds.top - 1 || r.bottom > bounds.bottom + 1) problems.push(`hidden: ${row.innerText}`);
  }
  scroller.scrollTop = 0;
  if (!words) return problems;
  // Prose breaks only between words (or after a hyphen); paths and
  // addresses (with a "/") may break anywhere.
  const walker = document.createTreeWalker(document.querySelector(".app"), NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.data;
    let lastTop = null;
    for (let i = 0; i < text.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const rect = range.getClientRects()[0];
      if (!rect) continue;
      if (lastTop !== null && rect.top > lastTop + 2 && !/[\s\-–—]/.test(text[i - 1]) && !/\s/.test(text[i])) {
        const word = text.slice(0, i).split(/\s/).pop() + "|" + text.slice(i).split(/\s/)[0];
        if (!word.includes("/")) problems.push(`a word broken: ${word}`);
      }
      lastTop = rect.top;
    }
  }
  return problems;
}
