// How a change of the page language reaches the document and the window.
import { messages, storeLocale } from "./i18n.js";
import { setWindowTitle } from "./shell.js";

export function applyDocumentLocale(doc, locale, title) {
  doc.documentElement.lang = locale;
  doc.title = title;
}

// The language effect: remember the language, then retitle the document and
// the native window (a refused title change is ignored).
export function applyPageLocale(locale, { doc = document, storage, setTitle = setWindowTitle } = {}) {
  storeLocale(storage, locale);
  const title = messages[locale].windowTitle;
  applyDocumentLocale(doc, locale, title);
  return Promise.resolve()
    .then(() => setTitle(title))
    .catch(() => {});
}
