import McpFlow from "./McpFlow.jsx";
import ProviderFlow from "./ProviderFlow.jsx";
import { ChoiceCard, InstallLink, StatusBadge } from "./parts.jsx";
import { TOOL_ORDER, ToolInfo, toolRow } from "./tools.js";

function Stepper({ labels, step, t, goToStep }) {
  return (
    <ol className="stepper" aria-label={t.stepperLabel}>
      {labels.map((label, i) => (
        <li key={i}>
          {i > 0 ? <span className={i <= step ? "connector filled" : "connector"} aria-hidden="true" /> : null}
          <button
            type="button"
            className={i === step ? "step active" : i < step ? "step done" : "step"}
            aria-current={i === step ? "step" : undefined}
            disabled={i > step}
            onClick={() => goToStep(i)}
          >
            <span className="step-circle">{i < step ? "✓" : i + 1}</span>
            <span className="step-label">{label}</span>
          </button>
        </li>
      ))}
    </ol>
  );
}

function ToolCard({ id, state, t, actions }) {
  const row = toolRow(state.tools, id);
  return (
    <ChoiceCard
      name={ToolInfo[id].label}
      badge={<StatusBadge tools={state.tools} id={id} t={t} />}
      description={t.toolDescriptions[id]}
      selected={state.flow === "provider" && state.tool === id}
      onChoose={() => actions.chooseTool(id)}
    >
      {state.tools !== null && !(row && row.installed === true) ? <InstallLink id={id} t={t} /> : null}
    </ChoiceCard>
  );
}

function ToolChoice({ state, t, actions }) {
  return (
    <>
      <div className="tool-grid" role="radiogroup" aria-label={t.toolGroupLabel}>
        {TOOL_ORDER.map((id) => (
          <ToolCard key={id} id={id} state={state} t={t} actions={actions} />
        ))}
        <ChoiceCard
          name={t.mcpServer}
          badge={<span className="badge badge-ok">MCP</span>}
          description={t.mcpDescription}
          selected={state.flow === "mcp"}
          onChoose={() => actions.update({ flow: "mcp" })}
        />
      </div>
      {state.flow === "provider" && state.restoreNotice ? (
        <p className="restore-message" role="status" aria-live="polite">
          {state.restoreNotice}
        </p>
      ) : null}
      <div className="actions">
        {state.flow === "provider" ? (
          <button
            type="button"
            className="btn btn-danger"
            title={t.restoreTitle}
            disabled={state.restoring}
            onClick={actions.openRestore}
          >
            {state.restoring ? t.restoring : t.restoreButton}
          </button>
        ) : (
          <span />
        )}
        <button
          type="button"
          className="btn btn-primary"
          disabled={state.tools === null}
          onClick={() => actions.update({ step: 1 })}
        >
          {t.next}
        </button>
      </div>
    </>
  );
}

export default function SetupWizard({ state, t, actions }) {
  const texts = state.flow === "mcp" ? t.mcp : t;
  const [heading, sub] = texts.titles[state.step];
  let body;
  if (state.step === 0) body = <ToolChoice state={state} t={t} actions={actions} />;
  else if (state.flow === "mcp") body = <McpFlow state={state} t={t} actions={actions} />;
  else body = <ProviderFlow state={state} t={t} actions={actions} />;
  return (
    <div className="card">
      <Stepper labels={texts.steps} step={state.step} t={t} goToStep={actions.goToStep} />
      <div className="content">
        <div className="panel-head">
          <h1>{heading}</h1>
          <p>{sub}</p>
        </div>
        {body}
      </div>
    </div>
  );
}
