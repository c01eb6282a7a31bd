import McpFlow from "./McpFlow.jsx";
import ProviderFlow from "./ProviderFlow.jsx";
import { InstallLink, RadioGroup, StatusBadge, StepFrame, StepHead } from "./parts.jsx";
import { TOOL_ORDER, ToolInfo, toolRow } from "./tools.js";

function Stepper({ labels, step, locked, t, goToStep }) {
  return (
    <ol className="stepper" aria-label={t.stepperLabel}>
      {labels.map((label, i) => (
        <li key={i}>
          {i > 0 ? <span className={i <= step ? "connector filled" : "connector"} aria-hidden="true" /> : null}
          <button
            type="button"
            className={i === step ? "step active" : i < step ? "step done" : "step"}
            aria-current={i === step ? "step" : undefined}
            disabled={i > step || locked}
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

// A tool's card on step 0: its props for the group's ChoiceCard.
function toolCard(id, tools, selected, t, onChoose) {
  const row = toolRow(tools, id);
  return {
    key: id,
    name: ToolInfo[id].label,
    badge: <StatusBadge tools={tools} id={id} t={t} />,
    description: t.tools[id].description,
    selected,
    onChoose,
    children: tools !== null && !(row && row.installed === true) ? <InstallLink id={id} t={t} /> : null,
  };
}

// Step 0: what to set up, common to both flows.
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
          <button type="button" className="btn btn-primary" disabled={tools === null} onClick={() => navigation.goTo(1)}>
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

export default function SetupWizard({ wizard, busy, tools, t, navigation, provider, mcp, restore }) {
  const { flow, step } = wizard;
  const texts = flow === "mcp" ? t.mcp : t;
  const [heading, sub] = texts.titles[step];
  let body;
  if (step === 0) {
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
  } else if (flow === "mcp") {
    body = <McpFlow step={step} tools={tools} flow={mcp} t={t} navigation={navigation} />;
  } else {
    body = <ProviderFlow step={step} flow={provider} t={t} navigation={navigation} />;
  }
  return (
    <div className="card">
      <Stepper labels={texts.steps} step={step} locked={busy} t={t} goToStep={navigation.goToStep} />
      {/* Keyed by the step, so that every step starts at its top; step 0 is
          one step for both flows (choosing a card keeps it, and its focus). */}
      <div className="content" key={step === 0 ? "choice" : `${flow}-${step}`}>
        <StepHead.Provider value={{ heading, sub }}>{body}</StepHead.Provider>
      </div>
    </div>
  );
}
