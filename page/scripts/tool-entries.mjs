// The page entries of the coding tools: page_entry.js of every folder of
// src/setup/ that has one, then those of the folders named in
// TESSARY_TOOL_FOLDERS (a test's own tools, separated by ":"). The page
// imports them as "virtual:tessary-tools" (vite.config.js for the build,
// test/tools-module.mjs for the page's node tests).
import { existsSync, readdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const TOOLS_MODULE = "virtual:tessary-tools";

const setupDir = fileURLToPath(new URL("../../src/setup/", import.meta.url));

export function toolEntryFiles(extra = process.env.TESSARY_TOOL_FOLDERS ?? "") {
  const builtIn = readdirSync(setupDir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => join(setupDir, entry.name))
    .sort();
  const folders = [...builtIn, ...extra.split(":").filter((dir) => dir !== "").map((dir) => resolve(dir))];
  return folders.map((dir) => join(dir, "page_entry.js")).filter((file) => existsSync(file));
}

// The module's text: the entries' default exports, as `specifier(file)` names each file.
export function toolsModuleSource(specifier, files = toolEntryFiles()) {
  const imports = files.map((file, i) => `import tool${i} from ${JSON.stringify(specifier(file))};`);
  return `${imports.join("\n")}\nexport default [${files.map((_, i) => `tool${i}`).join(", ")}];\n`;
}
