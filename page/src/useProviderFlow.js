// The gateway flow's state: the form, the connection test, the apply.
import { useRef } from "react";

import { applySetup, verifyEndpoint } from "./commands.js";
import { messages } from "./i18n.js";
import { usePatchState } from "./patchState.js";
import { errorText, nonEmpty } from "./text.js";
import { TOOL_ORDER } from "./tools.js";
import {
  ModelListGuard,
  pickDefaultModel,
  providerSettingsFill,
  setupInput,
  toolOptionStart,
  verifyFailure,
} from "./wizardRules.js";

const initialState = () => ({
  tool: TOOL_ORDER[0],
  endpoint: "",
  apiKey: "",
  showApiKey: false,
  model: "",
  savedModels: {},
  ...toolOptionStart(),
  verifying: false,
  verifyResult: null,
  modelList: [],
  applying: false,
  applyError: null,
  applyResult: null,
});

// locale: a ref to the page language; guard: the running-program guard;
// onApplied: called after a successful apply.
export function useProviderFlow({ locale, guard, onApplied }) {
  const [state, update, latest] = usePatchState(initialState);
  const modelGuard = useRef(null);
  if (modelGuard.current === null) modelGuard.current = new ModelListGuard();

  const invalidateModels = () => {
    modelGuard.current.invalidate();
    update({ verifyResult: null, modelList: [], verifying: false });
  };

  const chooseTool = (id) =>
    update((prev) => ({
      tool: id,
      model: pickDefaultModel(id, prev.modelList, prev.savedModels[id], id === prev.tool ? prev.model : undefined),
    }));

  const runVerify = async () => {
    const models = modelGuard.current;
    const generation = models.begin();
    const { endpoint, apiKey } = latest.current;
    update({ modelList: [], verifying: true, verifyResult: null });
    try {
      const answer = await verifyEndpoint(endpoint.trim(), apiKey.trim(), locale.current);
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
      update({ verifyResult: verifyFailure(error, messages[locale.current]), modelList: [] });
    } finally {
      if (models.isCurrent(generation)) update({ verifying: false });
    }
  };

  const runApply = async () => {
    const current = latest.current;
    const tool = current.tool;
    const model = current.model.trim();
    const input = setupInput({ ...current, model }, modelGuard.current.models());
    update({ applying: true, applyError: null });
    try {
      await guard.run(tool, "apply", async () => {
        const answer = await applySetup(input, locale.current);
        update((prev) => ({ savedModels: { ...prev.savedModels, [tool]: model }, applyResult: answer }));
        onApplied();
      });
    } catch (error) {
      update({ applyError: errorText(error, messages[locale.current].applyFailed) });
    } finally {
      update({ applying: false });
    }
  };

  return {
    state,
    chooseTool,
    setEndpoint: (endpoint) => {
      update({ endpoint });
      invalidateModels();
    },
    setApiKey: (apiKey) => {
      update({ apiKey });
      invalidateModels();
    },
    toggleApiKey: () => update((prev) => ({ showApiKey: !prev.showApiKey })),
    setModel: (model) => update({ model }),
    // key: a form key of a tool's option (tools.js).
    setOption: (key, value) => update({ [key]: value }),
    runVerify,
    runApply,
    // The start answers: the saved settings and the saved key. The key may
    // come late (the keyring can ask to be unlocked): it fills only an empty
    // field, never over a key the user typed.
    fillSettings: (answer) => update(providerSettingsFill(answer)),
    fillSavedKey: (key) => {
      if (nonEmpty(key)) update((prev) => (prev.apiKey === "" ? { apiKey: key } : {}));
    },
    clearResults: () => update({ applyResult: null, verifyResult: null }),
  };
}
