// Codex on the page (page/src/tools.js says what each key is for).
export default {
  id: "codex",
  label: "Codex",
  installUrl: "https://developers.openai.com/codex/cli",
  prefersModel: (id) => id.split("/").some((seg) => seg === "gpt" || /^gpt[-_.]/.test(seg)),
  options: [
    {
      key: "requiresOpenaiAuth",
      initial: true,
      label: "authLabel",
      help: "authHelp",
      summary: { label: "summaryAuth", on: "authEnabled", off: "authDisabled" },
    },
  ],
  applyInput: (modelIds) => ({ modelIds }),
  resultRows: ({ catalog }, { t, own, fileRow }) => {
    if (!catalog) return [];
    const rows = [fileRow(own.catalog(catalog.modelCount), catalog, t)];
    if (catalog.defaultContextCount > 0) {
      rows.push({ kind: "info", label: t.resultInfo, value: own.defaultContext(catalog.defaultContextCount) });
    }
    return rows;
  },
  mcp: { scope: "mcpScope", info: "mcpInfo" },
  texts: {
    ko: {
      description: "CLI와 앱이 설정을 공유합니다. 기존 로그인은 그대로 유지됩니다.",
      authLabel: "ChatGPT 계정 로그인 사용",
      authHelp: "Codex의 기존 OpenAI 로그인 인증을 Tessary provider 요청에 함께 사용합니다.",
      summaryAuth: "ChatGPT 계정 로그인",
      authEnabled: "사용",
      authDisabled: "사용 안 함",
      catalog: (count) => `Codex 모델 카탈로그 · ${count}개 모델`,
      defaultContext: (count) =>
        `${count}개 모델의 컨텍스트 한도를 확인할 수 없어 32,768 토큰 기본값을 사용했습니다. 실제 모델 지원 범위에 맞게 카탈로그를 조정할 수 있습니다.`,
      mcpScope: "Codex 사용자 전역 설정",
      mcpInfo: "Codex 등록 중 브라우저가 열리면 Tessary 로그인을 완료해 주세요. 최대 10분 동안 기다립니다.",
    },
    en: {
      description: "The CLI and app share this config. Your existing login stays intact.",
      authLabel: "Use ChatGPT account login",
      authHelp: "Also use Codex's existing OpenAI sign-in for Tessary provider requests.",
      summaryAuth: "ChatGPT account login",
      authEnabled: "Enabled",
      authDisabled: "Disabled",
      catalog: (count) => `Codex model catalog · ${count} models`,
      defaultContext: (count) =>
        `Context limits were unavailable for ${count} models. A default of 32,768 tokens was used. You can adjust the catalog to match the actual model capabilities.`,
      mcpScope: "Codex global user configuration",
      mcpInfo:
        "If a browser opens during Codex registration, complete the Tessary login. The app waits for up to 10 minutes.",
    },
  },
};
