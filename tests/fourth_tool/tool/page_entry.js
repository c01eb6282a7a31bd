// The fourth tool of the tests on the page (page/src/tools.js says what each
// key is for).
export default {
  id: "fourth",
  label: "Fourth",
  installUrl: "https://fourth.example/install",
  prefersModel: (id) => id.includes("beta"),
  options: [
    {
      key: "shareUsage",
      initial: false,
      label: "shareLabel",
      help: "shareHelp",
      summary: { label: "summaryShare", on: "shareOn", off: "shareOff" },
    },
  ],
  applyInput: () => ({}),
  resultRows: ({ fourthShared }, { own }) =>
    fourthShared != null ? [{ kind: "ok", label: own.shared, value: fourthShared ? own.shareOn : own.shareOff }] : [],
  mcp: null,
  texts: {
    ko: {
      description: "테스트용 네 번째 도구입니다.",
      shareLabel: "사용 정보 공유",
      shareHelp: "Fourth가 사용 정보를 보냅니다.",
      summaryShare: "사용 정보 공유",
      shareOn: "공유",
      shareOff: "공유 안 함",
      shared: "Fourth 사용 정보",
    },
    en: {
      description: "The tests' fourth tool.",
      shareLabel: "Share usage",
      shareHelp: "Fourth sends its usage.",
      summaryShare: "Usage sharing",
      shareOn: "Shared",
      shareOff: "Not shared",
      shared: "Fourth usage",
    },
  },
};
