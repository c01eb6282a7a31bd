import { ToolInfo } from "./tools.js";
import { BusyLabel, ResultStep, StepFrame, Summary } from "./parts.jsx";
import { buildResultRows, providerCanContinue, providerSummaryRows } from "./wizardRules.js";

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

function EndpointField({ state, flow, t }) {
  return (
    <label className="field">
      <span className="field-label">{t.endpointLabel}</span>
      <input
        type="text"
        spellCheck={false}
        placeholder="https://gateway.example.com/v1"
        value={state.endpoint}
        onChange={(e) => flow.setEndpoint(e.target.value)}
      />
      <span className="field-help">{t.endpointHelp}</span>
    </label>
  );
}

function ApiKeyField({ state, flow, t }) {
  return (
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
          onChange={(e) => flow.setApiKey(e.target.value)}
        />
        <button
          type="button"
          className="input-icon-btn"
          aria-pressed={state.showApiKey}
          aria-label={t.apiKeyToggle(state.showApiKey)}
          title={t.apiKeyToggle(state.showApiKey)}
          onClick={flow.toggleApiKey}
        >
          {state.showApiKey ? <EyeOffIcon /> : <EyeIcon />}
        </button>
      </div>
    </div>
  );
}

function VerifyRow({ state, flow, t }) {
  const canTest = !state.verifying && state.endpoint.trim() !== "" && state.apiKey.trim() !== "";
  const result = state.verifyResult;
  return (
    <div className="verify-field">
      <div className="verify-row">
        <button type="button" className="btn" disabled={!canTest} onClick={flow.runVerify}>
          <BusyLabel busy={state.verifying} busyText={t.verifying} text={t.verifyButton} spinner />
        </button>
        {result ? (
          <span className={result.ok ? "verify-ok" : "verify-fail"}>
            {result.ok ? `✓ ${result.detail}` : result.detail}
          </span>
        ) : null}
      </div>
      {/* Stays while a test runs, so the form below does not move. */}
      {!result ? <p className="field-help">{t.verifyHint}</p> : null}
    </div>
  );
}

// A list to choose from once a test found models, else a text field.
function ModelField({ state, flow, t }) {
  return (
    <label className="field">
      <span className="field-label">{t.modelLabel}</span>
      {state.modelList.length > 0 ? (
        <>
          <select value={state.model} onChange={(e) => flow.setModel(e.target.value)}>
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
          onChange={(e) => flow.setModel(e.target.value)}
        />
      )}
    </label>
  );
}

// A tool's option (tools.js): a checkbox with its label and help.
function ToolOption({ option, state, flow, t }) {
  const { key, className, label, help } = option;
  return (
    <label className={`${className}-option`}>
      <input type="checkbox" checked={state[key]} onChange={(e) => flow.setOption(key, e.target.checked)} />
      <span className={`${className}-copy`}>
        <span className={`${className}-label`}>{t[label]}</span>
        <span className="field-help">{t[help]}</span>
      </span>
    </label>
  );
}

function ConnectionStep({ flow, t, navigation }) {
  const { state } = flow;
  return (
    <StepFrame
      actions={
        <>
          <button type="button" className="btn" onClick={() => navigation.goTo(0)}>
            {t.previous}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={!providerCanContinue(state)}
            onClick={() => navigation.goTo(2)}
          >
            {t.next}
          </button>
        </>
      }
    >
      <div className="form">
        {/* Side by side where the window is short. */}
        <div className="field-pair">
          <EndpointField state={state} flow={flow} t={t} />
          <ApiKeyField state={state} flow={flow} t={t} />
        </div>
        <VerifyRow state={state} flow={flow} t={t} />
        <ModelField state={state} flow={flow} t={t} />
        {ToolInfo[state.tool].options.map((option) => (
          <ToolOption key={option.key} option={option} state={state} flow={flow} t={t} />
        ))}
      </div>
    </StepFrame>
  );
}

function SummaryStep({ flow, t, navigation }) {
  const { state } = flow;
  const rows = providerSummaryRows(state, t);
  return (
    <StepFrame
      actions={
        <>
          <button type="button" className="btn" disabled={state.applying} onClick={() => navigation.goTo(1)}>
            {t.previous}
          </button>
          <button type="button" className="btn btn-primary" disabled={state.applying} onClick={flow.runApply}>
            <BusyLabel busy={state.applying} busyText={t.applying} text={t.applyButton} spinner />
          </button>
        </>
      }
    >
      <Summary rows={rows} />
      <p className="info-box">
        {t.backupInfoBefore}
        <strong>.tessary.bak</strong>
        {t.backupInfoAfter}
      </p>
      {state.applyError ? <p className="error">{state.applyError}</p> : null}
    </StepFrame>
  );
}

function DoneStep({ flow, t, navigation }) {
  return (
    <ResultStep
      rows={buildResultRows(flow.state.applyResult, t)}
      t={t}
      onConfigureAnother={navigation.configureAnother}
    />
  );
}

// Steps 1 to 3 of the gateway flow; flow is the state and actions of useProviderFlow.
export default function ProviderFlow({ step, ...props }) {
  if (step === 1) return <ConnectionStep {...props} />;
  if (step === 2) return <SummaryStep {...props} />;
  return <DoneStep {...props} />;
}
