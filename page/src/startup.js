// The page's three start calls. main.jsx sends them before React's first
// render, so that the native side works on them while React boots; SetupApp
// applies each answer when it arrives.
import { detectTools, loadSavedKey, loadSettings } from "./commands.js";

export function startCalls() {
  const calls = { tools: detectTools(), savedKey: loadSavedKey(), settings: loadSettings() };
  // A failure is SetupApp's to ignore; until it has taken the promises, a
  // rejection is not reported as unhandled.
  for (const promise of Object.values(calls)) promise.catch(() => {});
  return calls;
}
