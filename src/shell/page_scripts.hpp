// Scripts the shell adds to every load of its page, in the top frame only.
#pragma once

namespace tessary {

// The script world that alone reaches the native bridge.
inline constexpr const char* kBridgeWorld = "tessary-shell";
inline constexpr const char* kBridgeHandler = "tessary";

// Main world: tells the page that it runs inside the shell.
inline constexpr const char* kShellMarkerScript = R"JS(
Object.defineProperty(window, "__TESSARY_SHELL__", { value: Object.freeze({}) });
)JS";

// Bridge world: carries the page's calls to the native side and back, tells
// the shell the document's language, and hands link clicks meant for a new
// window (target "_blank", or Ctrl or Shift held) to the default browser when
// they lead to a web, mail or telephone address.
inline constexpr const char* kBridgeScript = R"JS(
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.tessary;
  if (!handler) return;
  const failure = (text) => JSON.stringify({ ok: false, error: text });
  const send = (message) =>
    handler.postMessage(message).then(
      (reply) => (typeof reply === "string" ? reply : failure("The desktop shell sent no answer")),
      (error) => failure(String((error && error.message) || error)),
    );

  document.addEventListener("tessary:call", (event) => {
    const message = event.detail;
    if (typeof message !== "string") return;
    let id;
    try {
      id = JSON.parse(message).id;
    } catch {
      return;
    }
    send(message).then((reply) => {
      document.dispatchEvent(new CustomEvent("tessary:reply", { detail: JSON.stringify({ id, reply }) }));
    });
  });

  // The document's language, for the shell's own dialogs: told at the start
  // and again whenever the page changes it.
  let told = null;
  const tellLanguage = () => {
    const root = document.documentElement;
    const lang = root && typeof root.lang === "string" ? root.lang : "";
    if (lang === told) return;
    told = lang;
    send(JSON.stringify({ cmd: "shell:set_language", args: { lang } }));
  };
  new MutationObserver(tellLanguage).observe(document, { attributes: true, attributeFilter: ["lang"], subtree: true });
  document.addEventListener("DOMContentLoaded", tellLanguage);

  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start = event.target;
    const link = start && typeof start.closest === "function" ? start.closest("a[href]") : null;
    if (!link) return;
    const target = typeof link.target === "string" ? link.target : "";
    if (!(target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.getAttribute("href"), document.baseURI);
    } catch {
      return;
    }
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    send(JSON.stringify({ cmd: "shell:open_url", args: { url: url.href } }));
  });
})();
)JS";

}  // namespace tessary
