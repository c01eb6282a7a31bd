import { MCP_CLIENT_ORDER, ToolInfo, hasCli, toolRow } from "./tools.js";
import { InstallLink, ResultList, cardKeys } from "./parts.jsx";
import { mcpCanContinue, mcpScopeText, mcpStatusText } from "./wizard.js";

function ClientBadge({ tools, id, t }) {
  if (tools === null) return <span className="badge badge-muted">{t.checking}</span>;
  const row = toolRow(tools, id);
  if (row?.cliInstalled === true) return <span className="badge badge-ok">{t.installed(row.version)}</span>;
  return (
    <span className="badge badge-warn">{row?.appInstalled === true ? t.cliRequiredForMcp : t.notInstalled}</span>
  );
}

function ClientCard({ id, state, t, actions }) {
  const usable = hasCli(state.tools, id);
  const selected = state.mcpTool === id;
  const choose = () => {
    if (usable) actions.update({ mcpTool: id, mcpInspection: null, mcpError: null });
  };
  let className = "tool-card";
  if (selected) className += " selected";
  if (!usable) className += " disabled";
  return (
    <div
      role="radio"
      aria-checked={selected}
      aria-disabled={!usable}
      tabIndex={usable ? 0 : -1}
      className={className}
      onClick={choose}
      onKeyDown={cardKeys(choose)}
    >
      <div className="tool-card-top">
        <span className="tool-name">{ToolInfo[id].label}</span>
        <ClientBadge tools={state.tools} id={id} t={t} />
      </div>
      <p className="tool-desc">{mcpScopeText(id, t)}</p>
      {!usable && state.tools !== null ? <InstallLink id={id} t={t} /> : null}
    </div>
  );
}

function ClientStep({ state, t, actions }) {
  const { update } = actions;
  const canGo = mcpCanContinue(state) && !state.mcpChecking;
  return (
    <>
      <div className="mcp-client-grid" role="radiogroup" aria-label={t.mcp.clientGroupLabel}>
        {MCP_CLIENT_ORDER.map((id) => (
          <ClientCard key={id} id={id} state={state} t={t} actions={actions} />
        ))}
      </div>
      <form className="form mcp-form" onSubmit={(e) => e.preventDefault()}>
        <label className="field">
          <span className="field-label">{t.mcp.domainLabel}</span>
          <input
            type="text"
            spellCheck={false}
            placeholder={t.mcp.domainPlaceholder}
            value={state.mcpEndpoint}
            onChange={(e) => update({ mcpEndpoint: e.target.value, mcpInspection: null, mcpError: null })}
          />
          <span className="field-help">{t.mcp.domainHelp}</span>
        </label>
      </form>
      {state.mcpError ? <p className="error">{state.mcpError}</p> : null}
      <div className="actions">
        <button type="button" className="btn" disabled={state.mcpChecking} onClick={() => update({ step: 0 })}>
          {t.previous}
        </button>
        <button type="button" className="btn btn-primary" disabled={!canGo} onClick={actions.runMcpInspect}>
          {state.mcpChecking ? t.mcp.checking : t.next}
        </button>
      </div>
    </>
  );
}

function ApplyStep({ state, t, actions }) {
  const inspection = state.mcpInspection;
  if (!inspection) return null;
  const unsupported = inspection.state === "unsupported";
  const rows = [
    [t.mcp.summaryClient, ToolInfo[state.mcpTool].label],
    [t.mcp.summaryUrl, inspection.normalizedUrl],
    [t.mcp.summaryScope, mcpScopeText(state.mcpTool, t)],
  ];
  return (
    <>
      <div className="summary">
        {rows.map(([key, value]) => (
          <div className="summary-row" key={key}>
            <span className="summary-key">{key}</span>
            <span className="summary-val">{value}</span>
          </div>
        ))}
      </div>
      <p className="info-box">{state.mcpTool === "codex" ? t.mcp.oauthInfo : t.mcp.claudeInfo}</p>
      {inspection.state === "different" && inspection.existingUrl ? (
        <p className="mcp-warning" role="status">
          <strong>{t.mcp.existingConnection}</strong> {inspection.existingUrl}
        </p>
      ) : null}
      {unsupported ? <p className="error">{t.mcp.existingUnsupported}</p> : null}
      {state.mcpError ? <p className="error">{state.mcpError}</p> : null}
      <div className="actions">
        <button
          type="button"
          className="btn"
          disabled={state.mcpConnecting}
          onClick={() => actions.update({ step: 1 })}
        >
          {t.previous}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={state.mcpConnecting || unsupported}
          onClick={actions.runMcpConnect}
        >
          {state.mcpConnecting ? t.mcp.connecting : t.mcp.connectButton}
        </button>
      </div>
    </>
  );
}

function DoneStep({ state, t, actions }) {
  const result = state.mcpResult;
  if (!result) return null;
  const rows = [
    { kind: "ok", label: t.mcp.resultConnection, value: result.url, sub: mcpStatusText(result, t) },
    { kind: "info", label: t.mcp.resultScope, value: mcpScopeText(state.mcpTool, t) },
    ...(result.notes ?? []).map((note) => ({ kind: "info", label: t.resultInfo, value: note })),
  ];
  return (
    <>
      <ResultList rows={rows} />
      <div className="actions center">
        <button type="button" className="btn btn-primary" onClick={actions.configureAnother}>
          {t.configureAnother}
        </button>
      </div>
    </>
  );
}

export default function McpFlow(props) {
  if (props.state.step === 1) return <ClientStep {...props} />;
  if (props.state.step === 2) return <ApplyStep {...props} />;
  return <DoneStep {...props} />;
}
