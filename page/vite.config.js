import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// The desktop shell serves the built page from memory: index.html plus one
// hashed script and one hashed stylesheet under /assets/. The development
// server (port 1420) is used only by a development build of the app.
export default defineConfig({
  plugins: [react()],
  server: { port: 1420, strictPort: true },
  build: {
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
