// What the build puts into the page, for the modules the tests import.
import { readFileSync } from "node:fs";

globalThis.__APP_VERSION__ = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8")).version;
