import { useCallback, useEffect, useRef, useState } from "react";

import { inspectRunningProcesses, stopRunningProcesses } from "./commands.js";
import { ProcessGuard, approvedRecords } from "./processGuard.js";

// The guard as the page uses it: run(tool, action, work) settles when the
// guard is done and rejects with the work's own failure. state.dialog (null
// while closed) and onChoice are for ProcessDialog; state.restartNotice: the
// last work ran while programs were left running.
export function useProcessGuard() {
  const guard = useRef(null);
  if (guard.current === null) guard.current = new ProcessGuard();
  const pending = useRef(null);
  const mounted = useRef(false);
  const [dialog, setDialog] = useState(null);
  const [noticeOn, setNoticeOn] = useState(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      const answer = pending.current;
      pending.current = null;
      if (answer) answer("cancel");
    };
  }, []);

  // showsBusy: the caller's own dialog shows that the action runs, so the
  // guard's dialog opens only to ask (not over it, only to say it is busy).
  // A run while one is under way does nothing (the guard refuses it).
  const run = useCallback(async (tool, action, work, { showsBusy = false } = {}) => {
    let failure = null;
    await guard.current.run(
      tool,
      {
        inspect: (id) => inspectRunningProcesses(id),
        stop: (id, processes, force) => stopRunningProcesses(id, approvedRecords(processes), force),
        busy: () => {
          if (mounted.current) setDialog(showsBusy ? null : { action });
        },
        ask: (state) => {
          if (!mounted.current) return Promise.resolve("cancel");
          return new Promise((resolve) => {
            pending.current = resolve;
            setDialog({ action, prompt: state });
          });
        },
        ended: () => {
          pending.current = null;
          if (mounted.current) setDialog(null);
        },
      },
      async (proceeded) => {
        if (!mounted.current) return;
        setNoticeOn(false);
        try {
          await work();
        } catch (error) {
          failure = { error };
          return;
        }
        setNoticeOn(proceeded);
      },
    );
    if (failure) throw failure.error;
  }, []);

  const onChoice = useCallback((choice) => {
    const answer = pending.current;
    pending.current = null;
    if (answer) answer(choice);
  }, []);

  return { state: { dialog, restartNotice: noticeOn }, run, onChoice };
}
