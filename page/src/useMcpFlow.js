// The MCP flow's state: the client and domain, the check of what is
// registered, the registration.
import { useEffect } from "react";

import { connectMcp, inspectMcpConnection } from "./commands.js";
import { messages } from "./i18n.js";
import { usePatchState } from "./patchState.js";
import { nonEmpty } from "./text.js";
import { MCP_CLIENT_ORDER, ToolInfo } from "./tools.js";
import { automaticMcpClient, mcpCheckStillAsked, mcpErrorMessage, mcpSettingsFill } from "./wizardRules.js";

const initialState = () => ({
  mcpTool: MCP_CLIENT_ORDER[0],
  mcpEndpoint: "",
  mcpInspection: null,
  mcpChecking: false,
  mcpError: null,
  mcpConnecting: false,
  mcpResult: null,
});

// tools: the detected tools (null while detection runs); locale and wizard:
// refs to the page language and to where the wizard stands; guard: the
// running-program guard; onInspected and onConnected: called when the check
// or the registration succeeded.
export function useMcpFlow({ tools, locale, wizard, guard, onInspected, onConnected }) {
  const [state, update, latest] = usePatchState(initialState);

  useEffect(() => {
    if (tools === null) return;
    const client = automaticMcpClient(tools, state.mcpTool);
    if (client !== state.mcpTool) update({ mcpTool: client });
  }, [tools, state.mcpTool, update]);

  const runMcpInspect = async () => {
    const asked = { client: latest.current.mcpTool, domain: latest.current.mcpEndpoint.trim() };
    const { client, domain } = asked;
    update({ mcpChecking: true, mcpError: null, mcpInspection: null });
    const stillAsked = () => mcpCheckStillAsked(asked, latest.current, wizard.current);
    try {
      const answer = await inspectMcpConnection(client, domain);
      if (!stillAsked()) return;
      if (!answer || answer.installed !== true) {
        update({ mcpError: `${ToolInfo[client].label}: ${messages[locale.current].cliRequiredForMcp}` });
        return;
      }
      update({ mcpInspection: answer });
      onInspected();
    } catch (error) {
      if (stillAsked()) update({ mcpError: mcpErrorMessage(error, messages[locale.current]) });
    } finally {
      update({ mcpChecking: false });
    }
  };

  const runMcpConnect = async () => {
    const { mcpInspection: inspection, mcpTool: client } = latest.current;
    if (!inspection || inspection.state === "unsupported") return;
    const replace = inspection.state === "different";
    if (replace && nonEmpty(inspection.existingUrl)) {
      const question = messages[locale.current].mcp.replaceConfirm(inspection.existingUrl, inspection.normalizedUrl);
      if (!window.confirm(question)) return;
    }
    update({ mcpConnecting: true, mcpError: null });
    try {
      await guard.run(client, "mcp", async () => {
        const answer = await connectMcp(
          { client, endpoint: inspection.normalizedUrl, replaceExisting: replace },
          locale.current,
        );
        update({ mcpResult: answer });
        onConnected();
      });
    } catch (error) {
      update({ mcpError: mcpErrorMessage(error, messages[locale.current]) });
    } finally {
      update({ mcpConnecting: false });
    }
  };

  return {
    state,
    chooseClient: (id) => update({ mcpTool: id, mcpInspection: null, mcpError: null }),
    setDomain: (mcpEndpoint) => update({ mcpEndpoint, mcpInspection: null, mcpError: null }),
    runMcpInspect,
    runMcpConnect,
    fillSettings: (answer) => update(mcpSettingsFill(answer)),
    clearResults: () => update({ mcpInspection: null, mcpResult: null, mcpError: null }),
  };
}
