import { useEffect, useState } from "react";

import AppFooter from "./AppFooter.jsx";
import { messages } from "./i18n.js";
import { applyPageLocale, pageStorage, readStoredLocale, resolveInitialLocale } from "./locale.js";
import { useLatest } from "./patchState.js";
import { useProcessGuard } from "./ProcessDialog.jsx";
import RestoreDialog from "./RestoreDialog.jsx";
import SetupWizard from "./SetupWizard.jsx";
import { invoke, openUrl } from "./shell.js";
import { APP_VERSION, checkForUpdate } from "./update.js";
import { useMcpFlow } from "./useMcpFlow.js";
import { useProviderFlow } from "./useProviderFlow.js";
import { useRestore } from "./useRestore.js";

// Gives end-to-end tests a handle on the page, only while WebDriver controls
// it (the app allows that only when started in its test mode).
function exposeTestHandle(setPageLocale) {
  Object.defineProperty(window, "__tessaryTest", {
    configurable: true,
    get: () => (navigator.webdriver ? { setPageLocale, invoke, openUrl } : undefined),
  });
}

// The page's root: the language, the detected tools, where the wizard stands,
// and one state per flow and dialog. startup: the promises of the three start
// calls (startCalls), sent before the first render.
export default function SetupApp({ startup }) {
  const [pageLocale, setPageLocale] = useState(() =>
    resolveInitialLocale(readStoredLocale(pageStorage()), navigator.languages, navigator.language),
  );
  const [tools, setTools] = useState(null);
  const [wizard, setWizard] = useState({ flow: "provider", step: 0 });
  const [updateNotice, setUpdateNotice] = useState(null);
  const locale = useLatest(pageLocale);
  const where = useLatest(wizard);

  const t = messages[pageLocale];
  const guard = useProcessGuard(pageLocale);
  const goTo = (step) => setWizard((prev) => ({ ...prev, step }));
  const provider = useProviderFlow({ locale, guard, onApplied: () => goTo(3) });
  const mcp = useMcpFlow({
    tools,
    locale,
    wizard: where,
    guard,
    onInspected: () => goTo(2),
    onConnected: () => goTo(3),
  });
  const restore = useRestore({ locale, guard });
  // While a flow's command runs, its back buttons are disabled, and so is the
  // stepper: nothing leaves the step until the command has answered.
  const busy =
    wizard.flow === "mcp" ? mcp.state.mcpChecking || mcp.state.mcpConnecting : provider.state.applying;

  useEffect(() => {
    applyPageLocale(pageLocale, { storage: pageStorage() });
  }, [pageLocale]);

  useEffect(() => exposeTestHandle(setPageLocale), []);

  const { fillSavedKey, fillSettings: fillProvider } = provider;
  const { fillSettings: fillMcp } = mcp;
  useEffect(() => {
    // Only the effect still in place applies the answers (a development
    // build runs it twice); the fill functions only merge patches.
    let live = true;
    const when = (apply) => (value) => {
      if (live) apply(value);
    };
    startup.tools.then(
      when((list) => setTools(Array.isArray(list) ? list : [])),
      when(() => setTools([])),
    );
    startup.savedKey.then(when(fillSavedKey), () => {});
    startup.settings.then(
      when((answer) => {
        fillProvider(answer);
        fillMcp(answer);
      }),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [startup]);

  useEffect(() => {
    let mounted = true;
    checkForUpdate(APP_VERSION).then((notice) => {
      if (mounted && notice) setUpdateNotice(notice);
    });
    return () => {
      mounted = false;
    };
  }, []);

  const navigation = {
    goToStep: (i) => {
      if (!busy) setWizard((prev) => (i <= prev.step ? { ...prev, step: i } : prev));
    },
    goTo,
    chooseTool: (id) => {
      setWizard((prev) => ({ ...prev, flow: "provider" }));
      provider.chooseTool(id);
    },
    chooseMcp: () => setWizard((prev) => ({ ...prev, flow: "mcp" })),
    configureAnother: () => {
      if (wizard.flow === "mcp") mcp.clearResults();
      else provider.clearResults();
      goTo(0);
    },
  };

  const showNotice =
    guard.notice && (wizard.step === 3 || (wizard.flow === "provider" && restore.state.restoreNotice));

  return (
    <div className="app">
      {guard.dialog}
      {showNotice ? (
        <p className="process-restart-notice" role="status">
          {guard.notice}
        </p>
      ) : null}
      <SetupWizard
        wizard={wizard}
        busy={busy}
        tools={tools}
        t={t}
        navigation={navigation}
        provider={provider}
        mcp={mcp}
        restore={restore}
      />
      <RestoreDialog
        tools={tools}
        state={restore.state}
        t={t}
        onPick={restore.pick}
        onClose={restore.closeRestore}
        onSubmit={restore.runRestore}
      />
      <AppFooter t={t} pageLocale={pageLocale} setPageLocale={setPageLocale} updateNotice={updateNotice} />
    </div>
  );
}
