import { useCallback, useEffect, useRef, useState } from "react";

import AppFooter from "./AppFooter.jsx";
import {
  applySetup,
  connectMcp,
  detectTools,
  inspectMcpConnection,
  loadSavedKey,
  loadSettings,
  restoreSetup,
  verifyEndpoint,
} from "./commands.js";
import { messages, pageStorage, readStoredLocale, resolveInitialLocale } from "./i18n.js";
import { applyPageLocale } from "./locale.js";
import { useProcessGuard } from "./ProcessDialog.jsx";
import RestoreDialog from "./RestoreDialog.jsx";
import { invoke, openUrl } from "./shell.js";
import { ToolInfo } from "./tools.js";
import { APP_VERSION, checkForUpdate } from "./update.js";
import SetupWizard from "./Wizard.jsx";
import {
  ModelListGuard,
  automaticMcpClient,
  errorText,
  mcpErrorMessage,
  pickDefaultModel,
  restoreNoticeText,
  settingsFill,
  setupInput,
  verifyFailure,
} from "./wizard.js";

// Gives end-to-end tests a handle on the page, only while WebDriver controls
// it (the app allows that only when started in its test mode).
function exposeTestHandle(setPageLocale) {
  Object.defineProperty(window, "__tessaryTest", {
    configurable: true,
    get: () => (navigator.webdriver ? { setPageLocale, invoke, openUrl } : undefined),
  });
}

const initialState = () => ({
  step: 0,
  flow: "provider",
  tools: null,
  tool: "claude",
  endpoint: "",
  apiKey: "",
  showApiKey: false,
  model: "",
  savedModels: {},
  requiresOpenaiAuth: true,
  verifying: false,
  verifyResult: null,
  modelList: [],
  applying: false,
  applyError: null,
  applyResult: null,
  restoring: false,
  restoreNotice: null,
  restoreOpen: false,
  restoreTool: null,
  restoreError: null,
  mcpTool: "claude",
  mcpEndpoint: "",
  mcpInspection: null,
  mcpChecking: false,
  mcpError: null,
  mcpConnecting: false,
  mcpResult: null,
  updateNotice: null,
});

export default function SetupApp() {
  const [pageLocale, setPageLocale] = useState(() =>
    resolveInitialLocale(readStoredLocale(pageStorage()), navigator.languages, navigator.language),
  );
  const [state, setState] = useState(initialState);
  // Merges a patch, or the patch a function of the current state gives.
  const update = useCallback(
    (patch) => setState((prev) => ({ ...prev, ...(typeof patch === "function" ? patch(prev) : patch) })),
    [],
  );
  const modelGuard = useRef(null);
  if (modelGuard.current === null) modelGuard.current = new ModelListGuard();
  // The latest state and language for callbacks that finish later.
  const latest = useRef({ state, pageLocale });
  latest.current = { state, pageLocale };

  const t = messages[pageLocale];
  const guard = useProcessGuard(pageLocale);

  useEffect(() => {
    applyPageLocale(pageLocale, { storage: pageStorage() });
  }, [pageLocale]);

  useEffect(() => exposeTestHandle(setPageLocale), []);

  useEffect(() => {
    detectTools().then(
      (tools) => update({ tools: Array.isArray(tools) ? tools : [] }),
      () => update({ tools: [] }),
    );
    loadSavedKey().then(
      (key) => {
        if (typeof key === "string" && key !== "") update({ apiKey: key });
      },
      () => {},
    );
    loadSettings().then(
      (answer) => update(settingsFill(answer)),
      () => {},
    );
  }, [update]);

  useEffect(() => {
    let mounted = true;
    checkForUpdate(APP_VERSION).then((notice) => {
      if (mounted && notice) update({ updateNotice: notice });
    });
    return () => {
      mounted = false;
    };
  }, [update]);

  useEffect(() => {
    if (state.tools === null) return;
    const client = automaticMcpClient(state.tools, state.mcpTool);
    if (client !== state.mcpTool) update({ mcpTool: client });
  }, [state.tools, state.mcpTool, update]);

  const invalidateModels = () => {
    modelGuard.current.invalidate();
    update({ verifyResult: null, modelList: [], verifying: false });
  };

  const chooseTool = (id) =>
    update((prev) => ({
      flow: "provider",
      tool: id,
      model: pickDefaultModel(
        id,
        prev.modelList,
        prev.savedModels[id],
        id === prev.tool ? prev.model : undefined,
      ),
    }));

  const runVerify = async () => {
    const models = modelGuard.current;
    const generation = models.begin();
    const { endpoint, apiKey } = latest.current.state;
    update({ modelList: [], verifying: true, verifyResult: null });
    try {
      const answer = await verifyEndpoint(endpoint.trim(), apiKey.trim(), latest.current.pageLocale);
      const ids = answer && answer.ok && Array.isArray(answer.models) ? answer.models : [];
      if (!models.accept(generation, ids)) return;
      update((prev) =>
        ids.length > 0
          ? {
              verifyResult: answer,
              modelList: ids,
              model: pickDefaultModel(prev.tool, ids, prev.savedModels[prev.tool], prev.model),
            }
          : { verifyResult: answer, modelList: [] },
      );
    } catch (error) {
      if (!models.isCurrent(generation)) return;
      update({ verifyResult: verifyFailure(error, messages[latest.current.pageLocale]), modelList: [] });
    } finally {
      if (models.isCurrent(generation)) update({ verifying: false });
    }
  };

  const runApply = async () => {
    const current = latest.current.state;
    const tool = current.tool;
    const model = current.model.trim();
    const input = setupInput({ ...current, model }, modelGuard.current.models());
    update({ applying: true, applyError: null });
    try {
      await guard.run(tool, "apply", async () => {
        const answer = await applySetup(input, latest.current.pageLocale);
        update((prev) => ({
          savedModels: { ...prev.savedModels, [tool]: model },
          applyResult: answer,
          step: 3,
        }));
      });
    } catch (error) {
      update({ applyError: errorText(error, messages[latest.current.pageLocale].applyFailed) });
    } finally {
      update({ applying: false });
    }
  };

  const openRestore = () =>
    update({ restoreTool: null, restoreError: null, restoreNotice: null, restoreOpen: true });

  const closeRestore = () =>
    update((prev) => (prev.restoring ? {} : { restoreOpen: false, restoreTool: null, restoreError: null }));

  const runRestore = async () => {
    const tool = latest.current.state.restoreTool;
    if (tool === null) return;
    const label = ToolInfo[tool].label;
    update({ restoring: true, restoreNotice: null, restoreError: null });
    try {
      await guard.run(tool, "restore", async () => {
        const answer = await restoreSetup(tool, latest.current.pageLocale);
        const notice = restoreNoticeText(label, answer, messages[latest.current.pageLocale]);
        update({ restoreNotice: notice, restoreOpen: false, restoreTool: null });
      });
    } catch (error) {
      const t2 = messages[latest.current.pageLocale];
      update({ restoreError: t2.restoreFailed(errorText(error, t2.applyFailed)) });
    } finally {
      update({ restoring: false });
    }
  };

  const runMcpInspect = async () => {
    const client = latest.current.state.mcpTool;
    const domain = latest.current.state.mcpEndpoint.trim();
    update({ mcpChecking: true, mcpError: null, mcpInspection: null });
    // An answer for a client or domain the user has since changed is dropped:
    // its state would decide whether another client's entry is replaced.
    const stillAsked = (prev) => prev.mcpTool === client && prev.mcpEndpoint.trim() === domain;
    try {
      const answer = await inspectMcpConnection(client, domain);
      update((prev) => {
        if (!stillAsked(prev)) return {};
        if (!answer || answer.installed !== true) {
          return { mcpError: `${ToolInfo[client].label}: ${messages[latest.current.pageLocale].cliRequiredForMcp}` };
        }
        return { mcpInspection: answer, step: 2 };
      });
    } catch (error) {
      const text = mcpErrorMessage(error, messages[latest.current.pageLocale]);
      update((prev) => (stillAsked(prev) ? { mcpError: text } : {}));
    } finally {
      update({ mcpChecking: false });
    }
  };

  const runMcpConnect = async () => {
    const { mcpInspection: inspection, mcpTool: client } = latest.current.state;
    if (!inspection || inspection.state === "unsupported") return;
    const replace = inspection.state === "different";
    if (replace && typeof inspection.existingUrl === "string" && inspection.existingUrl !== "") {
      const question = messages[latest.current.pageLocale].mcp.replaceConfirm(
        inspection.existingUrl,
        inspection.normalizedUrl,
      );
      if (!window.confirm(question)) return;
    }
    update({ mcpConnecting: true, mcpError: null });
    try {
      await guard.run(client, "mcp", async () => {
        const answer = await connectMcp(
          { client, endpoint: inspection.normalizedUrl, replaceExisting: replace },
          latest.current.pageLocale,
        );
        update({ mcpResult: answer, step: 3 });
      });
    } catch (error) {
      update({ mcpError: mcpErrorMessage(error, messages[latest.current.pageLocale]) });
    } finally {
      update({ mcpConnecting: false });
    }
  };

  const actions = {
    update,
    invalidateModels,
    chooseTool,
    runVerify,
    runApply,
    openRestore,
    runMcpInspect,
    runMcpConnect,
    goToStep: (i) => update((prev) => (i <= prev.step ? { step: i } : {})),
    configureAnother: () =>
      update((prev) =>
        prev.flow === "mcp"
          ? { step: 0, mcpInspection: null, mcpResult: null, mcpError: null }
          : { step: 0, applyResult: null, verifyResult: null },
      ),
  };

  const showNotice =
    guard.notice && (state.step === 3 || (state.flow === "provider" && state.restoreNotice));

  return (
    <div className="app">
      {guard.dialog}
      {showNotice ? (
        <p className="process-restart-notice" role="status">
          {guard.notice}
        </p>
      ) : null}
      <SetupWizard state={state} t={t} actions={actions} />
      <RestoreDialog
        state={state}
        t={t}
        onPick={(id) => update({ restoreTool: id })}
        onClose={closeRestore}
        onSubmit={runRestore}
      />
      <AppFooter t={t} pageLocale={pageLocale} setPageLocale={setPageLocale} updateNotice={state.updateNotice} />
    </div>
  );
}
