import { readFileSync } from "node:fs";

import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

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

// The desktop shell serves the built page from memory: index.html plus one
// hashed script and one hashed stylesheet under /assets/. The development
// server (port 1420) is used only by a development build of the app.
export default defineConfig({
  plugins: [windowFactsPlugin(), react()],
  define: {
    __APP_VERSION__: JSON.stringify(version),
    __WINDOW_TITLE_KO__: JSON.stringify(windowFacts.title.ko),
    __WINDOW_TITLE_EN__: JSON.stringify(windowFacts.title.en),
  },
  server: { port: 1420, strictPort: true },
  build: {
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
