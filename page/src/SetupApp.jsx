import AppFooter from "./AppFooter.jsx";
import { messages, processMessages } from "./i18n.js";
import { useLatest } from "./patchState.js";
import ProcessDialog from "./ProcessDialog.jsx";
import RestoreDialog from "./RestoreDialog.jsx";
import SetupWizard from "./SetupWizard.jsx";
import { useDetectedTools, usePageLocale, useStartFill, useTestHandle, useUpdateNotice } from "./usePage.js";
import { useMcpFlow } from "./useMcpFlow.js";
import { useProcessGuard } from "./useProcessGuard.js";
import { useProviderFlow } from "./useProviderFlow.js";
import { useRestore } from "./useRestore.js";
import { useWizard, wizardNavigation } from "./useWizard.js";
import { showsRestartNotice } from "./wizardRules.js";

// The page's root: puts the page's state, the wizard and one state per flow
// and dialog together and renders them. startup: the promises of the three
// start calls (startCalls), sent before the first render.
export default function SetupApp({ startup }) {
  const guard = useProcessGuard();
  const [pageLocale, setPageLocale] = usePageLocale();
  const locale = useLatest(pageLocale);
  const wizard = useWizard();
  const provider = useProviderFlow({ locale, guard, onApplied: () => wizard.answered("applied") });
  const tools = useDetectedTools(startup);
  const mcp = useMcpFlow({
    tools,
    locale,
    wizard: wizard.latest,
    guard,
    onInspected: () => wizard.answered("inspected"),
    onConnected: () => wizard.answered("connected"),
  });
  const restore = useRestore({ locale, guard });
  useStartFill(startup, {
    fillSavedKey: provider.fillSavedKey,
    fillSettings: (answer) => {
      provider.fillSettings(answer);
      mcp.fillSettings(answer);
    },
  });
  const updateNotice = useUpdateNotice();
  useTestHandle(setPageLocale);

  const t = messages[pageLocale];
  const navigation = wizardNavigation(wizard, provider, mcp);
  const showNotice = guard.state.restartNotice && showsRestartNotice(wizard.state, restore.state.restoreNotice);

  return (
    <div className="app">
      <ProcessDialog dialog={guard.state.dialog} locale={pageLocale} onChoice={guard.onChoice} />
      {showNotice ? (
        <p className="process-restart-notice" role="status">
          {processMessages[pageLocale].restart}
        </p>
      ) : null}
      <SetupWizard
        wizard={wizard.state}
        busy={navigation.busy}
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
