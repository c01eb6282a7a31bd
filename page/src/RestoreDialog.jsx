import { useEffect, useRef } from "react";

import { BusyLabel, ToolBadge, useModalDialog } from "./parts.jsx";
import { TOOL_ORDER, ToolInfo, isInstalled } from "./tools.js";
import { installBadge } from "./wizardRules.js";

export default function RestoreDialog({ tools, state, t, onPick, onClose, onSubmit }) {
  const ref = useRef(null);
  const heading = useRef(null);
  const { restoreOpen, restoring, restoreTool, restoreError } = state;

  useModalDialog(ref, restoreOpen, onClose);
  useEffect(() => {
    if (restoreOpen) heading.current?.focus();
  }, [restoreOpen]);

  const noneInstalled = tools !== null && !TOOL_ORDER.some((id) => isInstalled(tools, id));

  return (
    <dialog
      ref={ref}
      className="restore-dialog"
      aria-labelledby="restore-dialog-title"
      aria-describedby="restore-dialog-description restore-dialog-warning"
      aria-busy={restoring}
      onClick={(event) => {
        if (event.target === ref.current) onClose();
      }}
    >
      <div className="restore-dialog-body">
        <div className="restore-dialog-head">
          <div>
            <h2 id="restore-dialog-title" tabIndex={-1} ref={heading}>
              {t.restoreDialogTitle}
            </h2>
            <p id="restore-dialog-description">{t.restoreDialogDescription}</p>
          </div>
          <button
            type="button"
            className="restore-dialog-close"
            aria-label={t.restoreCancel}
            disabled={restoring}
            onClick={onClose}
          >
            ×
          </button>
        </div>
        <p id="restore-dialog-warning" className="restore-dialog-warning">
          {t.restoreDialogWarning}
        </p>
        <div className="restore-tool-list" role="radiogroup" aria-label={t.restoreDialogGroupLabel}>
          {TOOL_ORDER.map((id) => {
            const selected = restoreTool === id;
            return (
              <button
                key={id}
                type="button"
                role="radio"
                aria-checked={selected}
                className={selected ? "restore-tool-option selected" : "restore-tool-option"}
                disabled={restoring || tools === null || !isInstalled(tools, id)}
                onClick={() => onPick(id)}
              >
                <span className="restore-radio" aria-hidden="true" />
                <span className="restore-tool-name">{ToolInfo[id].label}</span>
                <ToolBadge tools={tools} id={id} t={t} status={installBadge} dot />
              </button>
            );
          })}
        </div>
        <p className="restore-dialog-unavailable">{t.restoreDialogUnavailable}</p>
        {noneInstalled ? (
          <p className="restore-dialog-empty" role="status">
            {t.restoreDialogNoInstalled}
          </p>
        ) : null}
        {restoreError ? (
          <p className="error restore-dialog-error" role="alert">
            {restoreError}
          </p>
        ) : null}
        <div className="restore-dialog-actions">
          <button type="button" className="btn" disabled={restoring} onClick={onClose}>
            {t.restoreCancel}
          </button>
          <button
            type="button"
            className="btn btn-danger"
            disabled={restoring || restoreTool === null}
            onClick={onSubmit}
          >
            <BusyLabel busy={restoring} busyText={t.restoring} text={t.restoreSubmit} spinner />
          </button>
        </div>
      </div>
    </dialog>
  );
}
