// Reads the JSON5 case table and prints, for each case, what the json5
// package makes of its input: {"ok":false} or {"ok":true,"value":...} with
// every number as {"$n": the hex of its IEEE-754 bits, or "NaN"} so that the
// C++ side compares numbers exactly.
'use strict';
const fs = require('fs');
const JSON5 = require('json5');

// json5 warns on stderr about a raw U+2028 in a string; the table has one on purpose.
console.warn = () => {};

function tagged(v) {
  if (typeof v === 'number') {
    if (Number.isNaN(v)) return { $n: 'NaN' };
    const b = Buffer.alloc(8);
    b.writeDoubleBE(v);
    return { $n: b.toString('hex') };
  }
  if (Array.isArray(v)) return v.map(tagged);
  if (v !== null && typeof v === 'object') {
    const out = {};
    for (const k of Object.keys(v)) out[k] = tagged(v[k]);
    return out;
  }
  return v;
}

const table = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = table.map(({ input }) => {
  try {
    return { ok: true, value: tagged(JSON5.parse(input)) };
  } catch (e) {
    return { ok: false };
  }
});
process.stdout.write(JSON.stringify(results));
