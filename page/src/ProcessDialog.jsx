import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { inspectRunningProcesses, stopRunningProcesses } from "./commands.js";
import { processMessages } from "./i18n.js";
import { Spinner, useModalDialog } from "./parts.jsx";
import { ProcessGuard, approvedRecords, processCounts } from "./processGuard.js";

function ProcessDialog({ dialog, locale, onChoice }) {
  const t = processMessages[locale];
  const ref = useRef(null);
  const heading = useRef(null);
  const [confirmForce, setConfirmForce] = useState(false);
  const prompt = dialog?.prompt;

  useEffect(() => {
    setConfirmForce(false);
    heading.current?.focus();
  }, [dialog]);
  useEffect(() => {
    if (confirmForce) heading.current?.focus();
  }, [confirmForce]);

  const confirmRef = useRef(confirmForce);
  confirmRef.current = confirmForce;
  useModalDialog(ref, dialog !== null, () => {
    if (!prompt) return;
    if (confirmRef.current) setConfirmForce(false);
    else onChoice("cancel");
  });

  const word = t.action[dialog?.action ?? "apply"] ?? t.action.apply;
  let description = t.description;
  if (!prompt) description = t.busy;
  else if (confirmForce) description = t.forceWarning;

  return (
    <dialog
      ref={ref}
      className="process-dialog"
      aria-labelledby="process-dialog-title"
      aria-describedby="process-dialog-description"
      aria-busy={!prompt}
    >
      <div className="process-dialog-body">
        <div className="process-dialog-head">
          <h2 id="process-dialog-title" tabIndex={-1} ref={heading}>
            {t.title}
          </h2>
          <p id="process-dialog-description">
            {prompt ? null : <Spinner />}
            {description}
          </p>
        </div>
        {prompt ? (
          <>
            {prompt.processes.length > 0 ? (
              <ul className="process-list">
                {processCounts(prompt.processes).map(({ name, count }) => (
                  <li key={name}>{t.count(name, count)}</li>
                ))}
              </ul>
            ) : null}
            {prompt.changed ? (
              <p className="process-dialog-note" role="status">
                {t.changed}
              </p>
            ) : null}
            {prompt.failed ? (
              <p className="process-dialog-note" role="alert">
                {t.failed}
              </p>
            ) : null}
            {prompt.error !== undefined ? (
              <p className="error process-dialog-error" role="alert">
                {t.error} <span>{prompt.error}</span>
              </p>
            ) : null}
            <div className="process-dialog-actions">
              {confirmForce ? (
                <>
                  <button type="button" className="btn" onClick={() => setConfirmForce(false)}>
                    {t.back}
                  </button>
                  <button type="button" className="btn btn-danger" onClick={() => onChoice("force")}>
                    {t.forceConfirm}
                  </button>
                </>
              ) : (
                <>
                  <button type="button" className="btn" onClick={() => onChoice("cancel")}>
                    {t.cancel}
                  </button>
                  <button type="button" className="btn" onClick={() => onChoice("continue")}>
                    {t.proceed(word)}
                  </button>
                  {prompt.processes.length === 0 ? (
                    <button type="button" className="btn btn-primary" onClick={() => onChoice("retry")}>
                      {t.retry}
                    </button>
                  ) : (
                    <button type="button" className="btn btn-primary" onClick={() => onChoice("stop")}>
                      {prompt.failed ? t.retryStop : t.stop(word)}
                    </button>
                  )}
                  {prompt.failed ? (
                    <button type="button" className="btn btn-danger" onClick={() => setConfirmForce(true)}>
                      {t.force(word)}
                    </button>
                  ) : null}
                </>
              )}
            </div>
          </>
        ) : null}
      </div>
    </dialog>
  );
}

// The guard as the page uses it: run(tool, action, work) settles when the
// guard is done and rejects with the work's own failure.
export function useProcessGuard(locale) {
  const guard = useRef(null);
  if (guard.current === null) guard.current = new ProcessGuard();
  const active = useRef(false);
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
  const run = useCallback(async (tool, action, work, { showsBusy = false } = {}) => {
    if (active.current) return;
    active.current = true;
    let failure = null;
    try {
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
    } finally {
      active.current = false;
      pending.current = null;
      if (mounted.current) setDialog(null);
    }
    if (failure) throw failure.error;
  }, []);

  const onChoice = useCallback((choice) => {
    const answer = pending.current;
    pending.current = null;
    if (answer) answer(choice);
  }, []);

  const element = useMemo(
    () => <ProcessDialog dialog={dialog} locale={locale} onChoice={onChoice} />,
    [dialog, locale, onChoice],
  );
  return { run, notice: noticeOn ? processMessages[locale].restart : null, dialog: element };
}
