// What the build puts into the page, for the modules the tests import: its
// values and the tools' entries.
import { readFileSync } from "node:fs";
import { register } from "node:module";

globalThis.__APP_VERSION__ = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8")).version;
const { title } = JSON.parse(readFileSync(new URL("../window.json", import.meta.url), "utf8"));
globalThis.__WINDOW_TITLE_KO__ = title.ko;
globalThis.__WINDOW_TITLE_EN__ = title.en;
register("./tools-module.mjs", import.meta.url);
