// The shell's bridge-world script (src/shell/page_scripts.hpp), run in a VM
// against a fake page: the link-click rule, the relay of page calls and the
// document's language told to the shell.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const header = readFileSync(new URL("../../src/shell/page_scripts.hpp", import.meta.url), "utf8");
const script = header.match(/kBridgeScript = R"JS\(([\s\S]*?)\)JS";/)[1];

function fakePage() {
  const listeners = { window: {}, document: {} };
  const on = (where) => (type, fn) => (listeners[where][type] ||= []).push(fn);
  const posted = [];
  const replies = [];
  class CustomEvent {
    constructor(type, init) {
      this.type = type;
      this.detail = init && init.detail;
    }
  }
  const observers = [];
  class MutationObserver {
    constructor(callback) {
      this.callback = callback;
    }
    observe(target, options) {
      observers.push({ target, options, callback: this.callback });
    }
  }
  const document = {
    baseURI: "tessary://localhost/",
    documentElement: { lang: "ko" },
    addEventListener: on("document"),
    dispatchEvent(event) {
      if (event.type === "tessary:reply") replies.push(JSON.parse(event.detail));
      for (const fn of listeners.document[event.type] || []) fn(event);
    },
  };
  const window = {
    addEventListener: on("window"),
    webkit: {
      messageHandlers: {
        tessary: {
          postMessage(message) {
            posted.push(message);
            return Promise.resolve('{"ok":true,"value":null}');
          },
        },
      },
    },
  };
  vm.runInNewContext(script, { window, document, CustomEvent, MutationObserver, URL, JSON, Set, String });

  const click = (link, init = {}) => {
    let prevented = false;
    const event = {
      defaultPrevented: false,
      button: 0,
      metaKey: false,
      altKey: false,
      ctrlKey: false,
      shiftKey: false,
      ...init,
      target: { closest: () => link },
      preventDefault: () => (prevented = true),
    };
    for (const fn of listeners.window.click || []) fn(event);
    return prevented;
  };
  // The page sets <html lang>: what the script's observer is told.
  const setLang = (lang) => {
    document.documentElement.lang = lang;
    for (const o of observers) if (o.options.attributeFilter.includes("lang")) o.callback([]);
  };
  const loaded = () => document.dispatchEvent(new CustomEvent("DOMContentLoaded"));
  return { document, CustomEvent, posted, replies, click, setLang, loaded };
}

const link = (href, target = "") => ({ target, getAttribute: (name) => (name === "href" ? href : null) });
const settle = () => new Promise((r) => setTimeout(r, 0));

test("the click rule: which link clicks go to the default browser", async () => {
  // [href, target, event fields, handed to the browser]
  const cases = [
    ["https://example.com/a", "_blank", {}, true],
    ["http://example.com/", "_blank", {}, true],
    ["mailto:help@example.com", "_blank", {}, true],
    ["tel:+8220000000", "_blank", {}, true],
    ["https://example.com/", "", { ctrlKey: true }, true],
    ["https://example.com/", "", { shiftKey: true }, true],
    ["https://example.com/", "", {}, false], // left to the view (and its navigation rule)
    ["https://example.com/", "_blank", { altKey: true }, false],
    ["https://example.com/", "_blank", { metaKey: true }, false],
    ["https://example.com/", "_blank", { button: 1 }, false],
    ["https://example.com/", "_blank", { defaultPrevented: true }, false],
    ["https://example.com/", "_self", {}, false],
    ["file:///etc/passwd", "_blank", {}, false],
    ["javascript:alert(1)", "_blank", {}, false],
    ["/assets/x.js", "_blank", {}, false], // the app's own address
    ["http://[bad", "_blank", {}, false],
  ];
  for (const [href, target, init, handed] of cases) {
    const page = fakePage();
    const prevented = page.click(link(href, target), init);
    await settle();
    const label = JSON.stringify({ href, target, init });
    assert.equal(prevented, handed, label);
    assert.deepEqual(
      page.posted.map((m) => JSON.parse(m)),
      handed ? [{ cmd: "shell:open_url", args: { url: new URL(href).href } }] : [],
      label,
    );
  }
  const page = fakePage();
  assert.equal(page.click(null), false, "a click outside any link");
});

test("page calls are relayed unchanged and answered with their id", async () => {
  const page = fakePage();
  const message = JSON.stringify({ id: 7, cmd: "load_settings" });
  page.document.dispatchEvent(new page.CustomEvent("tessary:call", { detail: message }));
  await settle();
  assert.deepEqual(page.posted, [message]);
  assert.deepEqual(page.replies, [{ id: 7, reply: '{"ok":true,"value":null}' }]);

  for (const detail of [undefined, 5, { id: 1 }, "not json"])
    page.document.dispatchEvent(new page.CustomEvent("tessary:call", { detail }));
  await settle();
  assert.equal(page.posted.length, 1, "only a readable message string is relayed");
});

test("the document's language is told at the start and on every change, once each", async () => {
  const page = fakePage();
  page.setLang("ko"); // the page's start script, before the document has loaded
  page.loaded();
  page.setLang("en");
  page.setLang("en");
  page.setLang("ko");
  await settle();
  assert.deepEqual(
    page.posted.map((m) => JSON.parse(m)),
    ["ko", "en", "ko"].map((lang) => ({ cmd: "shell:set_language", args: { lang } })),
  );
  assert.deepEqual(page.replies, [], "nothing goes back to the page");

  const quiet = fakePage();
  quiet.loaded(); // a document whose language no script set
  await settle();
  assert.deepEqual(quiet.posted.map((m) => JSON.parse(m)), [{ cmd: "shell:set_language", args: { lang: "ko" } }]);
});
