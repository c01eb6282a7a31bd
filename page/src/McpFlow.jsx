import { MCP_CLIENT_ORDER, ToolInfo, hasCli } from "./tools.js";
import {
  BackButton,
  BusyLabel,
  InstallLink,
  RadioGroup,
  ResultStep,
  Spinner,
  StepFrame,
  Summary,
  ToolBadge,
} from "./parts.jsx";
import { mcpCanContinue, mcpClientBadge, mcpInfoText, mcpScopeText, mcpStatusText } from "./wizardRules.js";

// A client's card on the client step: its props for the group's ChoiceCard.
function clientCard(id, tools, selected, t, onChoose) {
  const usable = hasCli(tools, id);
  return {
    key: id,
    name: ToolInfo[id].label,
    badge: <ToolBadge tools={tools} id={id} t={t} status={mcpClientBadge} />,
    description: mcpScopeText(id, t),
    selected,
    usable,
    onChoose,
    children: !usable && tools !== null ? <InstallLink id={id} t={t} /> : null,
  };
}

function ClientStep({ tools, flow, t, navigation }) {
  const { state } = flow;
  const canGo = mcpCanContinue({ tools, ...state }) && !state.mcpChecking;
  return (
    <StepFrame
      actions={
        <>
          <BackButton disabled={state.mcpChecking} t={t} onBack={navigation.back} />
          <button type="button" className="btn btn-primary" disabled={!canGo} onClick={flow.runMcpInspect}>
            {state.mcpChecking ? (
              <>
                <Spinner />
                {t.mcp.checking}
              </>
            ) : (
              t.next
            )}
          </button>
        </>
      }
    >
      <RadioGroup
        className="mcp-client-grid"
        label={t.mcp.clientGroupLabel}
        cards={MCP_CLIENT_ORDER.map((id) =>
          clientCard(id, tools, state.mcpTool === id, t, () => flow.chooseClient(id)),
        )}
      />
      <form className="form mcp-form" onSubmit={(e) => e.preventDefault()}>
        <label className="field">
          <span className="field-label">{t.mcp.domainLabel}</span>
          <input
            type="text"
            spellCheck={false}
            placeholder={t.mcp.domainPlaceholder}
            value={state.mcpEndpoint}
            onChange={(e) => flow.setDomain(e.target.value)}
          />
          <span className="field-help">{t.mcp.domainHelp}</span>
        </label>
      </form>
      {state.mcpError ? <p className="error">{state.mcpError}</p> : null}
    </StepFrame>
  );
}

function ApplyStep({ flow, t, navigation }) {
  const { state } = flow;
  const inspection = state.mcpInspection;
  if (!inspection) return null;
  const unsupported = inspection.state === "unsupported";
  const rows = [
    [t.mcp.summaryClient, ToolInfo[state.mcpTool].label],
    [t.mcp.summaryUrl, inspection.normalizedUrl],
    [t.mcp.summaryScope, mcpScopeText(state.mcpTool, t)],
  ];
  return (
    <StepFrame
      actions={
        <>
          <BackButton disabled={state.mcpConnecting} t={t} onBack={navigation.back} />
          <button
            type="button"
            className="btn btn-primary"
            disabled={state.mcpConnecting || unsupported}
            onClick={flow.runMcpConnect}
          >
            <BusyLabel busy={state.mcpConnecting} busyText={t.mcp.connecting} text={t.mcp.connectButton} spinner />
          </button>
        </>
      }
    >
      <Summary rows={rows} />
      <p className="info-box">{mcpInfoText(state.mcpTool, t)}</p>
      {inspection.state === "different" && inspection.existingUrl ? (
        <p className="mcp-warning" role="status">
          <strong>{t.mcp.existingConnection}</strong> {inspection.existingUrl}
        </p>
      ) : null}
      {unsupported ? <p className="error">{t.mcp.existingUnsupported}</p> : null}
      {state.mcpError ? <p className="error">{state.mcpError}</p> : null}
    </StepFrame>
  );
}

function DoneStep({ flow, t, navigation }) {
  const { state } = flow;
  const result = state.mcpResult;
  if (!result) return null;
  const rows = [
    { kind: "ok", label: t.mcp.resultConnection, value: result.url, sub: mcpStatusText(result, t) },
    { kind: "info", label: t.mcp.resultScope, value: mcpScopeText(state.mcpTool, t) },
    ...(result.notes ?? []).map((note) => ({ kind: "info", label: t.resultInfo, value: note })),
  ];
  return <ResultStep rows={rows} t={t} onConfigureAnother={navigation.configureAnother} />;
}

// The views of the MCP flow's steps after the choice, by name
// (wizardFlows.js); their flow is the state and actions of useMcpFlow.
export const MCP_VIEWS = { client: ClientStep, apply: ApplyStep, done: DoneStep };
