import { ToolInfo } from "./tools.js";
import { ResultStep, Summary } from "./parts.jsx";
import { buildResultRows, maskedKey, providerCanContinue } from "./wizard.js";

const iconProps = {
  width: 16,
  height: 16,
  viewBox: "0 0 24 24",
  fill: "none",
  stroke: "currentColor",
  strokeWidth: 1.8,
  strokeLinecap: "round",
  strokeLinejoin: "round",
  "aria-hidden": "true",
  focusable: "false",
};

function EyeIcon() {
  return (
    <svg {...iconProps}>
      <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
    </svg>
  );
}

function EyeOffIcon() {
  return (
    <svg {...iconProps}>
      <path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z" />
      <circle cx="12" cy="12" r="3" />
      <path d="M3 3l18 18" />
    </svg>
  );
}

function ConnectionStep({ state, t, actions }) {
  const { update, invalidateModels } = actions;
  const canTest = !state.verifying && state.endpoint.trim() !== "" && state.apiKey.trim() !== "";
  const result = state.verifyResult;
  return (
    <>
      <div className="form">
        <label className="field">
          <span className="field-label">{t.endpointLabel}</span>
          <input
            type="text"
            spellCheck={false}
            placeholder="https://gateway.example.com/v1"
            value={state.endpoint}
            onChange={(e) => {
              update({ endpoint: e.target.value });
              invalidateModels();
            }}
          />
          <span className="field-help">{t.endpointHelp}</span>
        </label>
        <div className="field">
          <label className="field-label" htmlFor="api-key-input">
            {t.apiKeyLabel}
          </label>
          <div className="input-with-icon">
            <input
              id="api-key-input"
              type={state.showApiKey ? "text" : "password"}
              spellCheck={false}
              autoComplete="off"
              placeholder="sk-..."
              value={state.apiKey}
              onChange={(e) => {
                update({ apiKey: e.target.value });
                invalidateModels();
              }}
            />
            <button
              type="button"
              className="input-icon-btn"
              aria-pressed={state.showApiKey}
              aria-label={t.apiKeyToggle(state.showApiKey)}
              title={t.apiKeyToggle(state.showApiKey)}
              onClick={() => update((prev) => ({ showApiKey: !prev.showApiKey }))}
            >
              {state.showApiKey ? <EyeOffIcon /> : <EyeIcon />}
            </button>
          </div>
        </div>
        <div className="verify-row">
          <button type="button" className="btn" disabled={!canTest} onClick={actions.runVerify}>
            {state.verifying ? t.verifying : t.verifyButton}
          </button>
          {result ? (
            <span className={result.ok ? "verify-ok" : "verify-fail"}>
              {result.ok ? `✓ ${result.detail}` : result.detail}
            </span>
          ) : null}
        </div>
        {!result && !state.verifying ? <p className="field-help">{t.verifyHint}</p> : null}
        <label className="field">
          <span className="field-label">{t.modelLabel}</span>
          {state.modelList.length > 0 ? (
            <>
              <select value={state.model} onChange={(e) => update({ model: e.target.value })}>
                {state.modelList.map((id) => (
                  <option key={id} value={id}>
                    {id}
                  </option>
                ))}
              </select>
              <span className="field-help">{t.modelsFound(state.modelList.length)}</span>
            </>
          ) : (
            <input
              type="text"
              spellCheck={false}
              placeholder={t.modelPlaceholder}
              value={state.model}
              onChange={(e) => update({ model: e.target.value })}
            />
          )}
        </label>
        {state.tool === "codex" ? (
          <label className="codex-auth-option">
            <input
              type="checkbox"
              checked={state.requiresOpenaiAuth}
              onChange={(e) => update({ requiresOpenaiAuth: e.target.checked })}
            />
            <span className="codex-auth-copy">
              <span className="codex-auth-label">{t.codexAuthLabel}</span>
              <span className="field-help">{t.codexAuthHelp}</span>
            </span>
          </label>
        ) : null}
      </div>
      <div className="actions">
        <button type="button" className="btn" onClick={() => update({ step: 0 })}>
          {t.previous}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={!providerCanContinue(state)}
          onClick={() => update({ step: 2 })}
        >
          {t.next}
        </button>
      </div>
    </>
  );
}

function SummaryStep({ state, t, actions }) {
  const rows = [
    [t.summaryTool, ToolInfo[state.tool].label],
    [t.summaryEndpoint, state.endpoint.trim()],
    [t.summaryModel, state.model.trim()],
    [t.summaryApiKey, maskedKey(state.apiKey)],
  ];
  if (state.tool === "codex") {
    rows.push([t.summaryCodexAuth, state.requiresOpenaiAuth ? t.codexAuthEnabled : t.codexAuthDisabled]);
  }
  return (
    <>
      <Summary rows={rows} />
      <p className="info-box">
        {t.backupInfoBefore}
        <strong>.tessary.bak</strong>
        {t.backupInfoAfter}
      </p>
      {state.applyError ? <p className="error">{state.applyError}</p> : null}
      <div className="actions">
        <button type="button" className="btn" disabled={state.applying} onClick={() => actions.update({ step: 1 })}>
          {t.previous}
        </button>
        <button type="button" className="btn btn-primary" disabled={state.applying} onClick={actions.runApply}>
          {state.applying ? t.applying : t.applyButton}
        </button>
      </div>
    </>
  );
}

function DoneStep({ state, t, actions }) {
  return <ResultStep rows={buildResultRows(state.applyResult, t)} t={t} actions={actions} />;
}

export default function ProviderFlow(props) {
  if (props.state.step === 1) return <ConnectionStep {...props} />;
  if (props.state.step === 2) return <SummaryStep {...props} />;
  return <DoneStep {...props} />;
}
