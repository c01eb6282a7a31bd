import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

import { TOOLS_MODULE, toolEntryFiles, toolsModuleSource } from "./scripts/tool-entries.mjs";

// The product version is written once, in package.json; the window's title
// and background, which the native window shows too, in window.json.
const { version } = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));
const windowFacts = JSON.parse(readFileSync(new URL("./window.json", import.meta.url), "utf8"));

// index.html's %WINDOW_TITLE% and %WINDOW_BACKGROUND%, also in its inline
// style and in styles.css, from window.json.
const escapeHtml = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
function windowFactsPlugin() {
  const fill = (text) =>
    text
      .replaceAll("%WINDOW_TITLE%", escapeHtml(windowFacts.title.ko))
      .replaceAll("%WINDOW_BACKGROUND%", windowFacts.background);
  return {
    name: "window-facts",
    enforce: "pre",
    transformIndexHtml: fill,
    transform: (code) => (code.includes("%WINDOW_") ? fill(code) : null),
  };
}

// "virtual:tessary-tools": the page entries of the tool folders.
function toolEntriesPlugin() {
  const id = `\0${TOOLS_MODULE}`;
  return {
    name: "tool-entries",
    resolveId: (source) => (source === TOOLS_MODULE ? id : null),
    load(loaded) {
      if (loaded !== id) return null;
      const files = toolEntryFiles();
      for (const file of files) this.addWatchFile(file);
      return toolsModuleSource((file) => file, files);
    },
  };
}

// The desktop shell serves the built page from memory: index.html plus one
// hashed script and one hashed stylesheet under /assets/. The development
// server (port 1420) is used only by a development build of the app.
export default defineConfig({
  plugins: [windowFactsPlugin(), toolEntriesPlugin(), react()],
  define: {
    __APP_VERSION__: JSON.stringify(version),
    __WINDOW_TITLE_KO__: JSON.stringify(windowFacts.title.ko),
    __WINDOW_TITLE_EN__: JSON.stringify(windowFacts.title.en),
  },
  // The tools' entries live in their folders beside the native code.
  server: { port: 1420, strictPort: true, fs: { allow: [fileURLToPath(new URL("..", import.meta.url))] } },
  build: {
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
