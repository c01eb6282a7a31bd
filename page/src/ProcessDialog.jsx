import { useEffect, useRef, useState } from "react";

import { processMessages } from "./i18n.js";
import { Spinner, useModalDialog } from "./parts.jsx";
import { processCounts } from "./processGuard.js";

// How long the forced-quit confirmation stays on screen before its button
// takes a press: longer than a double click, so the click that opened it
// (or the next ones of the same double or triple click) never confirms it.
const FORCE_CONFIRM_DELAY_MS = 600;

// The forced-quit confirmation's button: enabled only once the confirmation
// has been painted and on screen for FORCE_CONFIRM_DELAY_MS, and even then
// deaf to the later clicks of a multiple click, so that a force stop always
// takes a second action of its own, at any pointer speed.
function ForceConfirmButton({ text, onConfirm }) {
  const [armed, setArmed] = useState(false);
  const pressedArmed = useRef(false);
  useEffect(() => {
    let timer = null;
    // Two frames: the first paint of the confirmation is behind us.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => setArmed(true), FORCE_CONFIRM_DELAY_MS);
      });
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);
  return (
    <button
      type="button"
      className="btn btn-danger"
      disabled={!armed}
      onPointerDown={() => {
        pressedArmed.current = armed;
      }}
      onClick={(event) => {
        // detail 0: a key (Enter or Space on the focused button).
        const deliberate = event.detail === 0 || (event.detail === 1 && pressedArmed.current);
        pressedArmed.current = false;
        if (armed && deliberate) onConfirm();
      }}
    >
      {text}
    </button>
  );
}

// The guard's dialog: busy while programs are listed or stopped, then the
// question; dialog and onChoice come from useProcessGuard.
export default function ProcessDialog({ dialog, locale, onChoice }) {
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
                  <button key="back" type="button" className="btn" onClick={() => setConfirmForce(false)}>
                    {t.back}
                  </button>
                  <ForceConfirmButton key="confirm" text={t.forceConfirm} onConfirm={() => onChoice("force")} />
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
