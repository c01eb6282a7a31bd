// The page language: where it is remembered, how it is chosen at start, and
// how a change reaches the document and the window.
import { messages } from "./i18n.js";
import { setWindowTitle } from "./shell.js";

export const STORAGE_KEY = "tessary-tool.locale";

export function isLocale(value) {
  return value === "ko" || value === "en";
}

// A stored language wins; otherwise the browser's first preferred language,
// else its language, decides: Korean exactly when it is "ko" before any "-".
export function resolveInitialLocale(stored, languages, language) {
  if (isLocale(stored)) return stored;
  const first = languages && languages.length > 0 ? languages[0] : "";
  const chosen = first || language || "";
  return String(chosen).toLowerCase().split("-")[0] === "ko" ? "ko" : "en";
}

// The stored language, or null when there is none or storage cannot be read.
export function readStoredLocale(storage) {
  try {
    return storage ? storage.getItem(STORAGE_KEY) : null;
  } catch {
    return null;
  }
}

// Remembers the language; a storage that refuses the write only means the
// language is not remembered.
export function storeLocale(storage, locale) {
  try {
    if (storage) storage.setItem(STORAGE_KEY, locale);
    return true;
  } catch {
    return false;
  }
}

// The page's local storage, or null where the browser refuses access to it.
export function pageStorage() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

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
