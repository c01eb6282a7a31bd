// Claude Code on the page (page/src/tools.js says what each key is for).
export default {
  id: "claude",
  label: "Claude Code",
  installUrl: "https://docs.anthropic.com/en/docs/claude-code/setup",
  prefersModel: (id) => id.includes("sonnet"),
  options: [],
  applyInput: () => ({}),
  resultRows: ({ claudeModelCount }, { own }) =>
    claudeModelCount != null ? [{ kind: "ok", label: own.models(claudeModelCount), value: "/model" }] : [],
  mcp: { scope: "mcpScope", info: "mcpInfo" },
  texts: {
    ko: {
      description: "Claude Code에 Tessary 연결을 안전하게 추가합니다.",
      models: (count) => `Claude Code 모델 목록 · ${count}개 모델`,
      mcpScope: "Claude 사용자 범위 · 모든 프로젝트",
      mcpInfo: "Claude Code의 user 범위에 등록되어 모든 프로젝트에서 사용할 수 있습니다.",
    },
    en: {
      description: "Safely add a Tessary connection to Claude Code.",
      models: (count) => `Claude Code model picker · ${count} models`,
      mcpScope: "Claude user scope · all projects",
      mcpInfo: "The server is registered in Claude Code's user scope and is available in every project.",
    },
  },
};
