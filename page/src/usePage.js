// The page's own state apart from the wizard and its flows: the language,
// the start answers, the update notice.
import { useEffect, useState } from "react";

import { applyPageLocale, pageStorage, readStoredLocale, resolveInitialLocale } from "./locale.js";
import { invoke, openUrl } from "./shell.js";
import { APP_VERSION, checkForUpdate } from "./update.js";

// The page language and its setter; every change is remembered and retitles
// the document and the window.
export function usePageLocale() {
  const [pageLocale, setPageLocale] = useState(() =>
    resolveInitialLocale(readStoredLocale(pageStorage()), navigator.languages, navigator.language),
  );
  useEffect(() => {
    applyPageLocale(pageLocale, { storage: pageStorage() });
  }, [pageLocale]);
  return [pageLocale, setPageLocale];
}

// Gives end-to-end tests a handle on the page, only while WebDriver controls
// it (the app allows that only when started in its test mode).
export function useTestHandle(setPageLocale) {
  useEffect(() => {
    Object.defineProperty(window, "__tessaryTest", {
      configurable: true,
      get: () => (navigator.webdriver ? { setPageLocale, invoke, openUrl } : undefined),
    });
  }, []);
}

// Runs apply(answer) for a start call's answer, only while the effect is in
// place (a development build runs effects twice). Returns the cleanup.
function whileLive(promise, apply, onFailure = () => {}) {
  let live = true;
  promise.then(
    (value) => {
      if (live) apply(value);
    },
    (error) => {
      if (live) onFailure(error);
    },
  );
  return () => {
    live = false;
  };
}

// The detected tools from the start calls (startCalls, sent before the first
// render): null while detection runs, [] when it failed.
export function useDetectedTools(startup) {
  const [tools, setTools] = useState(null);
  useEffect(
    () =>
      whileLive(
        startup.tools,
        (list) => setTools(Array.isArray(list) ? list : []),
        () => setTools([]),
      ),
    [startup],
  );
  return tools;
}

// The saved key and settings from the start calls, given to the flows' fill
// functions (which only merge patches).
export function useStartFill(startup, { fillSavedKey, fillSettings }) {
  useEffect(() => {
    const ends = [whileLive(startup.savedKey, fillSavedKey), whileLive(startup.settings, fillSettings)];
    return () => ends.forEach((end) => end());
  }, [startup]);
}

// The newer release found at start ({version, downloadUrl}), or null.
export function useUpdateNotice() {
  const [updateNotice, setUpdateNotice] = useState(null);
  useEffect(() => {
    let mounted = true;
    checkForUpdate(APP_VERSION).then((notice) => {
      if (mounted && notice) setUpdateNotice(notice);
    });
    return () => {
      mounted = false;
    };
  }, []);
  return updateNotice;
}
