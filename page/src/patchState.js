import { useCallback, useRef, useState } from "react";

// A piece of page state that takes patches (an object, or a function of the
// current state giving one), with a ref to the latest state for work that
// finishes after later renders.
export function usePatchState(initial) {
  const [state, setState] = useState(initial);
  const update = useCallback(
    (patch) => setState((prev) => ({ ...prev, ...(typeof patch === "function" ? patch(prev) : patch) })),
    [],
  );
  return [state, update, useLatest(state)];
}

// The latest value of something a callback reads when it finishes.
export function useLatest(value) {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
