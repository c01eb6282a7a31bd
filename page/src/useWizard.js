// Where the wizard stands, moved by wizardReducer, and the moves the steps
// are given.
import { useReducer } from "react";

import { useLatest } from "./patchState.js";
import { wizardReducer, wizardStart } from "./wizardFlows.js";
import { wizardBusy } from "./wizardRules.js";

// state: { flow, step }; latest: a ref to it for work that finishes later.
// The user's moves (next, back, backTo) take whether a command runs (busy);
// answered(move) is a command's answer that leads its step on (applied,
// inspected, connected).
export function useWizard() {
  const [state, dispatch] = useReducer(wizardReducer, wizardStart);
  return {
    state,
    latest: useLatest(state),
    next: (busy) => dispatch({ type: "next", busy }),
    back: (busy) => dispatch({ type: "back", busy }),
    backTo: (step, busy) => dispatch({ type: "backTo", step, busy }),
    restart: () => dispatch({ type: "restart" }),
    choose: (flow) => dispatch({ type: "choose", flow }),
    answered: (move) => dispatch({ type: move }),
  };
}

// What the steps may do to the wizard and its flows (provider and mcp: the
// flows' state and actions), and whether a command holds it in place.
export function wizardNavigation(wizard, provider, mcp) {
  const busy = wizardBusy(wizard.state, provider.state, mcp.state);
  return {
    busy,
    next: () => wizard.next(busy),
    back: () => wizard.back(busy),
    goToStep: (step) => wizard.backTo(step, busy),
    chooseTool: (id) => {
      wizard.choose("provider");
      provider.chooseTool(id);
    },
    chooseMcp: () => wizard.choose("mcp"),
    configureAnother: () => {
      if (wizard.state.flow === "mcp") mcp.clearResults();
      else provider.clearResults();
      wizard.restart();
    },
  };
}
