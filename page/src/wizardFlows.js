// The wizard's flows: each flow's steps by name, in order, and the moves
// between them. Both flows start on one shared step, the choice of what to
// set up, where a card switches the flow. A step's texts are
// `t.steps[flow][step]` in i18n.js.

// The move that takes each step on to the following one: the user's Next,
// or the answer of the command the step runs. The last step leads nowhere.
export const FLOWS = {
  provider: [
    { step: "choice", on: "next" },
    { step: "connection", on: "next" },
    { step: "summary", on: "applied" },
    { step: "done" },
  ],
  mcp: [
    { step: "choice", on: "next" },
    { step: "client", on: "inspected" },
    { step: "apply", on: "connected" },
    { step: "done" },
  ],
};

export const CHOICE_STEP = "choice";

export const isFlow = (flow) => Object.hasOwn(FLOWS, flow);

// A flow's step names, in order.
export const flowSteps = (flow) => FLOWS[flow].map(({ step }) => step);

// A flow's reducer of its step (a name). The move a step takes (next, or its
// command's answer) goes on to the following step, any other is refused;
// back goes to the step before, never from the first; backTo (the stepper)
// only to a step already reached; restart to the first step.
export function flowReducer(steps) {
  const names = steps.map(({ step }) => step);
  return (step, action) => {
    const at = names.indexOf(step);
    switch (action.type) {
      case "back":
        return at > 0 ? names[at - 1] : step;
      case "backTo": {
        const to = names.indexOf(action.step);
        return to >= 0 && to <= at ? action.step : step;
      }
      case "restart":
        return names[0];
      default:
        return at >= 0 && steps[at].on === action.type ? names[at + 1] : step;
    }
  };
}

const flowReducers = Object.fromEntries(Object.entries(FLOWS).map(([flow, steps]) => [flow, flowReducer(steps)]));

// Where the wizard stands: the flow and its step.
export const wizardStart = { flow: "provider", step: CHOICE_STEP };

// The wizard's moves: the flow's own (flowReducer), and choose, a card on
// the choice step picking the flow. A user's move asked while a command
// runs (busy) is refused; a move that changes nothing keeps the state, so
// React renders nothing.
export function wizardReducer(state, action) {
  if (action.busy) return state;
  if (action.type === "choose") {
    const switches = state.step === CHOICE_STEP && isFlow(action.flow) && action.flow !== state.flow;
    return switches ? { ...state, flow: action.flow } : state;
  }
  const step = flowReducers[state.flow](state.step, action);
  return step === state.step ? state : { ...state, step };
}
