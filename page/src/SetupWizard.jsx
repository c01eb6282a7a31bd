import { MCP_VIEWS } from "./McpFlow.jsx";
import { PROVIDER_VIEWS } from "./ProviderFlow.jsx";
import { InstallLink, RadioGroup, StepFrame, StepHead, ToolBadge } from "./parts.jsx";
import { TOOL_ORDER, ToolInfo, isInstalled } from "./tools.js";
import { CHOICE_STEP, flowSteps } from "./wizardFlows.js";
import { installBadge } from "./wizardRules.js";

// The flow's steps (names, in order) with their labels (texts: by name).
function Stepper({ steps, texts, step, locked, t, goToStep }) {
  const at = steps.indexOf(step);
  return (
    <ol className="stepper" aria-label={t.stepperLabel}>
      {steps.map((name, i) => (
        <li key={i}>
          {i > 0 ? <span className={i <= at ? "connector filled" : "connector"} aria-hidden="true" /> : null}
          <button
            type="button"
            className={i === at ? "step active" : i < at ? "step done" : "step"}
            aria-current={i === at ? "step" : undefined}
            disabled={i > at || locked}
            onClick={() => goToStep(name)}
          >
            <span className="step-circle">{i < at ? "✓" : i + 1}</span>
            <span className="step-label">{texts[name].label}</span>
          </button>
        </li>
      ))}
    </ol>
  );
}

// A tool's card on the choice step: its props for the group's ChoiceCard.
function toolCard(id, tools, selected, t, onChoose) {
  return {
    key: id,
    name: ToolInfo[id].label,
    badge: <ToolBadge tools={tools} id={id} t={t} status={installBadge} dot />,
    description: t.tools[id].description,
    selected,
    onChoose,
    children: tools !== null && !isInstalled(tools, id) ? <InstallLink id={id} t={t} /> : null,
  };
}

// The choice step: what to set up, common to both flows.
function ToolChoice({ flow, tool, tools, restoreNotice, restoring, t, navigation, onOpenRestore }) {
  return (
    <StepFrame
      actions={
        <>
          {flow === "provider" ? (
            <button
              type="button"
              className="btn btn-danger"
              title={t.restoreTitle}
              disabled={restoring}
              onClick={onOpenRestore}
            >
              {restoring ? t.restoring : t.restoreButton}
            </button>
          ) : (
            <span />
          )}
          <button type="button" className="btn btn-primary" disabled={tools === null} onClick={navigation.next}>
            {t.next}
          </button>
        </>
      }
    >
      <RadioGroup
        className="tool-grid"
        label={t.toolGroupLabel}
        cards={[
          ...TOOL_ORDER.map((id) =>
            toolCard(id, tools, flow === "provider" && tool === id, t, () => navigation.chooseTool(id)),
          ),
          {
            key: "mcp",
            name: t.mcpServer,
            badge: <span className="badge badge-ok">MCP</span>,
            description: t.mcpDescription,
            selected: flow === "mcp",
            onChoose: navigation.chooseMcp,
          },
        ]}
      />
      {flow === "provider" && restoreNotice ? (
        <p className="restore-message" role="status" aria-live="polite">
          {restoreNotice}
        </p>
      ) : null}
    </StepFrame>
  );
}

// Each flow's views of its steps after the choice.
const FLOW_VIEWS = { provider: PROVIDER_VIEWS, mcp: MCP_VIEWS };

export default function SetupWizard({ wizard, busy, tools, t, navigation, provider, mcp, restore }) {
  const { flow, step } = wizard;
  const texts = t.steps[flow];
  const { heading, sub } = texts[step];
  let body;
  if (step === CHOICE_STEP) {
    body = (
      <ToolChoice
        flow={flow}
        tool={provider.state.tool}
        tools={tools}
        restoreNotice={restore.state.restoreNotice}
        restoring={restore.state.restoring}
        t={t}
        navigation={navigation}
        onOpenRestore={restore.openRestore}
      />
    );
  } else {
    const Step = FLOW_VIEWS[flow][step];
    body = <Step tools={tools} flow={{ provider, mcp }[flow]} t={t} navigation={navigation} />;
  }
  return (
    <div className="card">
      <Stepper
        steps={flowSteps(flow)}
        texts={texts}
        step={step}
        locked={busy}
        t={t}
        goToStep={navigation.goToStep}
      />
      {/* Keyed by the step, so that every step starts at its top; the choice
          step is one step for both flows (choosing a card keeps it, and its
          focus). */}
      <div className="content" key={step === CHOICE_STEP ? step : `${flow}-${step}`}>
        <StepHead.Provider value={{ heading, sub }}>{body}</StepHead.Provider>
      </div>
    </div>
  );
}
