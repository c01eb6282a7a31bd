// Where the wizard stands, moved by wizardReducer, and the moves the steps
// are given.
import { useReducer } from "react";

import { useLatest } from "./patchState.js";
import { wizardBusy, wizardReducer, wizardStart } from "./wizardRules.js";

// state: { flow, step }; latest: a ref to it for work that finishes later.
export function useWizard() {
  const [state, dispatch] = useReducer(wizardReducer, wizardStart);
  return {
    state,
    latest: useLatest(state),
    goTo: (step) => dispatch({ type: "goTo", step }),
    back: (step, busy) => dispatch({ type: "back", step, busy }),
    choose: (flow) => dispatch({ type: "choose", flow }),
  };
}

// What the steps may do to the wizard and its flows (provider and mcp: the
// flows' state and actions), and whether a command holds it in place.
export function wizardNavigation(wizard, provider, mcp) {
  const busy = wizardBusy(wizard.state, provider.state, mcp.state);
  return {
    busy,
    goToStep: (i) => wizard.back(i, busy),
    goTo: wizard.goTo,
    chooseTool: (id) => {
      wizard.choose("provider");
      provider.chooseTool(id);
    },
    chooseMcp: () => wizard.choose("mcp"),
    configureAnother: () => {
      if (wizard.state.flow === "mcp") mcp.clearResults();
      else provider.clearResults();
      wizard.goTo(0);
    },
  };
}
