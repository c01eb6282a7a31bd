// The page's only way to the native commands: one wrapper per command, with
// the names of its arguments. Each returns the shell's promise unchanged.
import { invoke } from "./shell.js";

export const detectTools = () => invoke("detect_tools");
export const verifyEndpoint = (endpoint, apiKey, locale) =>
  invoke("verify_endpoint", { endpoint, apiKey, locale });
export const applySetup = (input, locale) => invoke("apply_setup", { input, locale });
export const loadSavedKey = () => invoke("load_saved_key");
export const restoreSetup = (tool, locale) => invoke("restore_setup", { tool, locale });
export const loadSettings = () => invoke("load_settings");
export const inspectMcpConnection = (client, endpoint) =>
  invoke("inspect_mcp_connection", { client, endpoint });
export const connectMcp = (input, locale) => invoke("connect_mcp", { input, locale });
export const inspectRunningProcesses = (tool) => invoke("inspect_running_processes", { tool });
export const stopRunningProcesses = (tool, approved, force) =>
  invoke("stop_running_processes", { tool, approved, force });
