// Resolves "virtual:tessary-tools" for the node tests as the build does
// (scripts/tool-entries.mjs).
import { pathToFileURL } from "node:url";

import { TOOLS_MODULE, toolsModuleSource } from "../scripts/tool-entries.mjs";

export async function resolve(specifier, context, next) {
  if (specifier !== TOOLS_MODULE) return next(specifier, context);
  const source = toolsModuleSource((file) => pathToFileURL(file).href);
  return { url: `data:text/javascript,${encodeURIComponent(source)}`, shortCircuit: true };
}
