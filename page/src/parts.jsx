import { createContext, useContext, useEffect, useLayoutEffect, useRef, useState } from "react";

import { RADIO_KEYS, radioStep, radioTabStop } from "./radioGroup.js";
import { openUrl } from "./shell.js";
import { ToolInfo, toolRow } from "./tools.js";

// The busy mark beside a text that says something runs.
export function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}

// A button text that changes while something runs, in a box as wide as the
// wider of the two, so that the button and what follows it keep their place.
export function BusyLabel({ busy, busyText, text, spinner = false }) {
  return (
    <span className="busy-label">
      <span className={busy ? undefined : "busy-label-off"} aria-hidden={!busy}>
        {spinner ? <Spinner /> : null}
        {busyText}
      </span>
      <span className={busy ? "busy-label-off" : undefined} aria-hidden={busy}>
        {text}
      </span>
    </span>
  );
}

// Opens a tool's install page; a refusal of the shell is ignored.
export function InstallLink({ id, t }) {
  const open = (event) => {
    event.stopPropagation();
    openUrl(ToolInfo[id].installUrl).catch(() => {});
  };
  return (
    <button
      type="button"
      className="install-link"
      onClick={open}
      onKeyDown={(event) => event.stopPropagation()}
    >
      {t.openInstallPage}
    </button>
  );
}

// Click, Enter or Space on a card (not on a control inside it).
export function cardKeys(choose) {
  return (event) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      choose();
    }
  };
}

// A tool's badge: muted while detection runs (with a dot where dot is set),
// then ok or not with the text that status(row, t) gives as [ok, text]
// (installBadge, mcpClientBadge).
export function ToolBadge({ tools, id, t, status, dot = false }) {
  if (tools === null) {
    return (
      <span className="badge badge-muted">
        {dot ? <span className="badge-dot" aria-hidden="true" /> : null}
        {t.checking}
      </span>
    );
  }
  const [ok, text] = status(toolRow(tools, id), t);
  return <span className={ok ? "badge badge-ok" : "badge badge-warn"}>{text}</span>;
}

export function ResultList({ rows }) {
  return (
    <div className="result-list">
      {rows.map((row, i) => (
        <div className="result-card" key={i}>
          <span className={`result-icon ${row.kind}`} aria-hidden="true">
            {row.kind === "ok" ? "✓" : "i"}
          </span>
          <div className="result-body">
            <div className="result-label">{row.label}</div>
            <div className="result-value">{row.value}</div>
            {row.sub ? <div className="result-sub">{row.sub}</div> : null}
          </div>
        </div>
      ))}
    </div>
  );
}

// Keeps a modal dialog element in step with `open`. The dialog never closes
// by itself: Escape goes to onEscape, and an engine that closes it anyway
// (some close a dialog on a repeated Escape despite a cancelled event) sees
// it opened again while the page still wants it open.
export function useModalDialog(ref, open, onEscape) {
  const wanted = useRef(open);
  wanted.current = open;
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) dialog.showModal();
    if (!open && dialog.open) dialog.close();
  }, [ref, open]);
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return undefined;
    // Escape is taken on keydown (where it can be stopped in every engine);
    // a cancel that follows from that key, or comes any other way, is stopped.
    let keyHandled = false;
    const onCancel = (event) => {
      event.preventDefault();
      if (!keyHandled) escape.current();
    };
    const onKey = (event) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      keyHandled = true;
      setTimeout(() => {
        keyHandled = false;
      }, 0);
      if (!event.repeat) escape.current();
    };
    const onClose = () => {
      if (wanted.current && dialog.isConnected) dialog.showModal();
    };
    dialog.addEventListener("cancel", onCancel);
    dialog.addEventListener("keydown", onKey);
    dialog.addEventListener("close", onClose);
    return () => {
      dialog.removeEventListener("cancel", onCancel);
      dialog.removeEventListener("keydown", onKey);
      dialog.removeEventListener("close", onClose);
    };
  }, [ref]);
}

// A card of a radio group: chosen by click, Enter or Space while usable. A
// card that is not usable is never shown as chosen.
function ChoiceCard({ name, badge, description, selected, usable = true, tabStop, onChoose, ref, children }) {
  const choose = () => {
    if (usable) onChoose();
  };
  const checked = selected && usable;
  let className = "tool-card";
  if (checked) className += " selected";
  if (!usable) className += " disabled";
  return (
    <div
      ref={ref}
      role="radio"
      aria-checked={checked}
      aria-disabled={usable ? undefined : true}
      tabIndex={tabStop ? 0 : -1}
      className={className}
      onClick={choose}
      onKeyDown={cardKeys(choose)}
    >
      <div className="tool-card-top">
        <span className="tool-name">{name}</span>
        {badge}
      </div>
      <p className="tool-desc">{description}</p>
      {children}
    </div>
  );
}

// Choice cards as one radio group: Tab reaches only the chosen card (or the
// first usable one), the arrow keys move to the next usable card and choose
// it. `cards` holds each card's ChoiceCard props and a `key`.
export function RadioGroup({ className, label, cards }) {
  const elements = useRef([]);
  const options = cards.map((c) => ({ checked: c.selected, usable: c.usable ?? true }));
  const stop = radioTabStop(options);
  const onKeyDown = (event) => {
    const delta = RADIO_KEYS[event.key];
    const from = elements.current.indexOf(event.target);
    if (!delta || from < 0 || event.altKey || event.ctrlKey || event.metaKey) return;
    const to = radioStep(options, from, delta);
    if (to < 0) return;
    event.preventDefault();
    elements.current[to].focus();
    if (!options[to].checked) cards[to].onChoose();
  };
  return (
    <div className={className} role="radiogroup" aria-label={label} onKeyDown={onKeyDown}>
      {cards.map(({ key, ...card }, i) => (
        <ChoiceCard
          key={key}
          {...card}
          tabStop={i === stop}
          ref={(el) => {
            elements.current[i] = el;
          }}
        />
      ))}
    </div>
  );
}

export function Summary({ rows }) {
  return (
    <div className="summary">
      {rows.map(([key, value]) => (
        <div className="summary-row" key={key}>
          <span className="summary-key">{key}</span>
          <span className="summary-val">{value}</span>
        </div>
      ))}
    </div>
  );
}

// A step's way back to the step before it.
export function BackButton({ disabled = false, t, onBack }) {
  return (
    <button type="button" className="btn" disabled={disabled} onClick={onBack}>
      {t.previous}
    </button>
  );
}

// The done step of either flow: the result cards and the way back to the choice step.
export function ResultStep({ rows, t, onConfigureAnother }) {
  return (
    <StepFrame center
      actions={
        <>
          <button type="button" className="btn btn-primary" onClick={onConfigureAnother}>
            {t.configureAnother}
          </button>
        </>
      }
    >
      <ResultList rows={rows} />
    </StepFrame>
  );
}

// The heading and sub-heading of the current step, given by the wizard.
export const StepHead = createContext({ heading: "", sub: "" });

// One step's frame: the head and the body scroll, the actions row below them
// stays in view. While the body does not fit, a line above the actions shows
// that there is more (the scroll bar shows it too).
export function StepFrame({ actions, center = false, children }) {
  const { heading, sub } = useContext(StepHead);
  const scroller = useRef(null);
  const body = useRef(null);
  const [overflowing, setOverflowing] = useState(false);
  useLayoutEffect(() => {
    const measure = () => {
      const el = scroller.current;
      if (el) setOverflowing(el.scrollHeight > el.clientHeight + 1);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(scroller.current);
    observer.observe(body.current);
    return () => observer.disconnect();
  }, []);
  let className = "actions";
  if (center) className += " center";
  if (overflowing) className += " overflowing";
  return (
    <>
      <div className="content-scroll" ref={scroller}>
        <div className="content-body" ref={body}>
          <div className="panel-head">
            <h1>{heading}</h1>
            <p>{sub}</p>
          </div>
          {children}
        </div>
      </div>
      <div className={className}>{actions}</div>
    </>
  );
}
