// The guard in front of the actions that change a tool's settings: list the
// tool's running programs, ask the user while any run (or the listing failed),
// and run the work only when nothing is left or the user goes on anyway.
import { errorText } from "./text.js";

export class ProcessGuard {
  running = false;

  // callbacks: inspect(tool), stop(tool, processes, force), busy(), ask(state),
  // and ended(), called when the run ends however it ends.
  // work(proceededWithoutClosing). Resolves when the run ends; a second run
  // while one is under way resolves at once without running its work (nor
  // its ended).
  async run(tool, { inspect, stop, busy, ask, ended = () => {} }, work) {
    if (this.running) return;
    this.running = true;
    try {
      const list = async () => {
        busy();
        try {
          return { processes: await inspect(tool), failed: false, changed: false };
        } catch (error) {
          return { processes: [], error: errorText(error), failed: false, changed: false };
        }
      };
      let state = await list();
      while (state.error !== undefined || state.processes.length > 0) {
        const choice = await ask(state);
        if (choice === "continue") {
          busy();
          await work(true);
          return;
        }
        if (choice === "retry") {
          state = await list();
          continue;
        }
        if (choice === "stop" || choice === "force") {
          busy();
          try {
            const answer = await stop(tool, state.processes, choice === "force");
            const remaining = answer.remaining ?? [];
            const errors = answer.errors ?? [];
            state = {
              processes: remaining,
              failed: !answer.changed && remaining.length > 0,
              changed: answer.changed === true,
            };
            if (remaining.length > 0 && errors.length > 0) state.error = errors.join(", ");
          } catch (error) {
            state = { processes: [], error: errorText(error), failed: false, changed: false };
          }
          continue;
        }
        return; // "cancel", or anything unknown
      }
      busy();
      await work(false);
    } finally {
      this.running = false;
      ended();
    }
  }
}

// One item per distinct program name, in first-seen order, with its count.
export function processCounts(processes) {
  const counts = new Map();
  for (const p of processes) counts.set(p.name, (counts.get(p.name) ?? 0) + 1);
  return [...counts].map(([name, count]) => ({ name, count }));
}

// The approved list sent back to stop_running_processes: each record with
// its six fields, as it was received.
export function approvedRecords(processes) {
  return processes.map(({ program, name, pid, startedAt, executable, isApp }) => ({
    program,
    name,
    pid,
    startedAt,
    executable,
    isApp,
  }));
}
