import { MCP_CLIENT_ORDER, ToolInfo, hasCli, toolRow } from "./tools.js";
import { BusyLabel, InstallLink, RadioGroup, ResultStep, Spinner, StepFrame, Summary } from "./parts.jsx";
import { mcpCanContinue, mcpInfoText, mcpScopeText, mcpStatusText } from "./wizardRules.js";

function ClientBadge({ tools, id, t }) {
  if (tools === null) return <span className="badge badge-muted">{t.checking}</span>;
  const row = toolRow(tools, id);
  if (row?.cliInstalled === true) return <span className="badge badge-ok">{t.installed(row.version)}</span>;
  return (
    <span className="badge badge-warn">{row?.appInstalled === true ? t.cliRequiredForMcp : t.notInstalled}</span>
  );
}

// A client's card on step 1: its props for the group's ChoiceCard.
function clientCard(id, tools, selected, t, onChoose) {
  const usable = hasCli(tools, id);
  return {
    key: id,
    name: ToolInfo[id].label,
    badge: <ClientBadge tools={tools} id={id} t={t} />,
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
          <button type="button" className="btn" disabled={state.mcpChecking} onClick={() => navigation.goTo(0)}>
            {t.previous}
          </button>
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
          <button
            type="button"
            className="btn"
            disabled={state.mcpConnecting}
            onClick={() => navigation.goTo(1)}
          >
            {t.previous}
          </button>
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

// Steps 1 to 3 of the MCP flow; flow is the state and actions of useMcpFlow.
export default function McpFlow({ step, ...props }) {
  if (step === 1) return <ClientStep {...props} />;
  if (step === 2) return <ApplyStep {...props} />;
  return <DoneStep {...props} />;
}
