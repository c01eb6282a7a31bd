import { useEffect, useState } from "react";

import { pageStorage, readStoredLocale, resolveInitialLocale } from "./i18n.js";
import { applyPageLocale } from "./locale.js";
import { invoke, openUrl } from "./shell.js";

// Gives end-to-end tests a handle on the page, only while WebDriver controls
// it (the app allows that only when started in its test mode).
function exposeTestHandle(setPageLocale) {
  Object.defineProperty(window, "__tessaryTest", {
    configurable: true,
    get: () => (navigator.webdriver ? { setPageLocale, invoke, openUrl } : undefined),
  });
}

export default function SetupApp() {
  const [pageLocale, setPageLocale] = useState(() =>
    resolveInitialLocale(readStoredLocale(pageStorage()), navigator.languages, navigator.language),
  );

  useEffect(() => {
    applyPageLocale(pageLocale, { storage: pageStorage() });
  }, [pageLocale]);

  useEffect(() => exposeTestHandle(setPageLocale), []);

  return null;
}
