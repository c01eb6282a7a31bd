// OpenCode on the page (page/src/tools.js says what each key is for).
export default {
  id: "opencode",
  label: "OpenCode",
  installUrl: "https://opencode.ai/docs/",
  prefersModel: () => false,
  options: [],
  applyInput: () => ({}),
  resultRows: () => [],
  mcp: null,
  texts: {
    ko: { description: "Tessary 연결과 기본 모델을 함께 설정합니다." },
    en: { description: "Configure the Tessary connection and default model." },
  },
};
