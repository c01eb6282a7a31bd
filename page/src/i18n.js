// The texts of each page language: `messages` for the wizard, its dialogs
// and the footer (with each tool's own under `tools`, from its entry:
// tools.js), `processMessages` for the running-program guard's dialog.
import { SITE_HOST } from "./site.js";
import { toolTexts } from "./tools.js";
import { nonEmpty } from "./text.js";

const suffix = (version) => (nonEmpty(version) ? ` · ${version}` : "");

function surface(appText, noneText) {
  return (cli, app, version) => {
    if (cli && app) return `CLI · ${appText}${suffix(version)}`;
    if (cli) return `CLI${suffix(version)}`;
    if (app) return appText;
    return noneText;
  };
}

function restoreLine(restored) {
  return (label, notes, changes) =>
    `${label}: ${notes === "" ? restored : notes}${changes ? ` (${changes})` : ""}`;
}

export const messages = {
  ko: {
    windowTitle: __WINDOW_TITLE_KO__,
    // Per flow and step (wizardFlows.js): the stepper's label, the heading and the line below it.
    steps: {
      provider: {
        choice: {
          label: "도구 선택",
          heading: "연결할 도구를 골라주세요",
          sub: "설치된 코딩도구를 자동으로 찾았어요. 하나만 골라주세요.",
        },
        connection: {
          label: "연결 정보",
          heading: "연결 정보를 입력할게요",
          sub: "Tessary \"코딩도구\" 화면의 엔드포인트와 키를 참고하세요.",
        },
        summary: {
          label: "적용",
          heading: "이대로 적용할까요?",
          sub: "적용 전에 기존 설정은 안전하게 백업해 둘게요.",
        },
        done: {
          label: "완료",
          heading: "설정이 완료되었어요 🎉",
          sub: "코딩 도구를 다시 실행하면 바로 쓸 수 있어요.",
        },
      },
      mcp: {
        choice: {
          label: "MCP 선택",
          heading: "MCP 서버를 연결할까요?",
          sub: "Tessary MCP를 별도 설정 흐름으로 연결합니다.",
        },
        client: {
          label: "연결 정보",
          heading: "MCP 클라이언트를 선택하세요",
          sub: "Codex 또는 Claude Code와 Tessary 도메인을 입력하세요.",
        },
        apply: {
          label: "적용",
          heading: "이 MCP 연결을 적용할까요?",
          sub: "tessary 이름으로 사용자 전역 연결을 등록합니다.",
        },
        done: {
          label: "완료",
          heading: "MCP 연결이 완료되었어요 🎉",
          sub: "코딩 도구를 다시 실행하면 Tessary 도구를 사용할 수 있어요.",
        },
      },
    },
    stepperLabel: "설정 단계",
    toolGroupLabel: "설정할 도구",
    tools: toolTexts("ko"),
    checking: "확인 중…",
    installed: (version) => `설치됨${suffix(version)}`,
    notInstalled: "설치 안 됨",
    surfaceStatus: surface("앱", "설치 안 됨"),
    cliRequiredForMcp: "MCP 연결은 CLI가 필요합니다.",
    openInstallPage: "설치 페이지 열기 ↗",
    mcpServer: "MCP 서버 연결",
    mcpDescription: "Codex 또는 Claude Code에 Tessary MCP 도구를 추가합니다.",
    mcp: {
      clientGroupLabel: "MCP 클라이언트",
      domainLabel: "Tessary 도메인",
      domainHelp: "도메인만 입력하면 https://와 /mcp를 자동으로 붙여요.",
      domainPlaceholder: SITE_HOST,
      checking: "기존 연결 확인 중…",
      summaryClient: "클라이언트",
      summaryUrl: "MCP URL",
      summaryScope: "적용 범위",
      existingConnection: "다른 URL의 tessary 연결이 있어 적용할 때 교체 확인이 필요합니다.",
      existingUnsupported: "기존 tessary 설정 형식을 확인할 수 없어 자동 교체할 수 없습니다.",
      replaceConfirm: (existing, next) => `기존 tessary MCP 연결을 교체할까요?\n\n기존: ${existing}\n새 연결: ${next}`,
      connectButton: "MCP 연결",
      connecting: "MCP 연결 중…",
      resultConnection: "MCP 연결",
      resultScope: "적용 범위",
      statusAdded: "새 연결을 등록했습니다.",
      statusExisting: "같은 URL로 이미 연결되어 있습니다.",
      statusReplaced: "기존 연결을 새 URL로 교체했습니다.",
      errors: {
        MCP_ENDPOINT_REQUIRED: "Tessary 도메인을 입력해 주세요.",
        MCP_INVALID_URL: "올바른 Tessary 도메인 또는 URL을 입력해 주세요.",
        MCP_INVALID_SCHEME: "http 또는 https 주소만 사용할 수 있습니다.",
        MCP_URL_CREDENTIALS_NOT_ALLOWED: "URL에 사용자 이름이나 비밀번호를 포함할 수 없습니다.",
        MCP_URL_QUERY_NOT_ALLOWED: "URL에 쿼리 문자열이나 프래그먼트를 포함할 수 없습니다.",
        MCP_URL_PATH_NOT_ALLOWED: "루트 도메인 또는 /mcp 주소만 입력해 주세요.",
        MCP_UNSUPPORTED_CLIENT: "지원하지 않는 MCP 클라이언트입니다.",
        MCP_HOME_NOT_FOUND: "사용자 홈 디렉터리를 찾을 수 없습니다.",
        MCP_CONFIG_READ_FAILED: "기존 MCP 설정을 읽지 못했습니다.",
        MCP_CONFIG_PARSE_FAILED: "기존 MCP 설정 파일 형식을 확인해 주세요.",
      },
      genericError: "MCP 연결을 처리하지 못했습니다. 기존 설정을 확인한 뒤 다시 시도해 주세요.",
    },
    restoreTitle:
      "Tessary 활성 설정과 관련 환경변수를 초기화해 코딩 도구의 오피셜 로그인을 사용하도록 복원합니다. plugin과 MCP 설정은 유지합니다",
    restoring: "복원 중…",
    restoreButton: "오피셜 설정으로 복원",
    restoreDialogTitle: "오피셜 설정으로 복원할 도구를 선택하세요",
    restoreDialogDescription: "설치된 도구 중 Tessary 활성 설정을 초기화할 대상을 선택하세요.",
    restoreDialogGroupLabel: "복원할 코딩 도구",
    restoreDialogWarning:
      "선택한 도구의 Tessary 활성 설정과 관련 환경변수를 도구별 복원 범위에 따라 초기화합니다. 기존 공식 로그인, plugin, MCP 설정은 유지됩니다.",
    restoreDialogUnavailable: "설치되지 않은 도구는 복원할 수 없습니다.",
    restoreDialogNoInstalled: "복원할 수 있는 설치된 코딩 도구를 찾지 못했습니다.",
    restoreCancel: "취소",
    restoreSubmit: "오피셜 설정으로 복원",
    restoreRemovedEnv: (names) => `환경변수 ${names} 제거`,
    restoreConfig: "오피셜 설정으로 전환",
    restoreSuccess: restoreLine("복원했습니다."),
    restoreFailed: (error) => `복원 실패: ${error}`,
    next: "다음 →",
    previous: "← 이전",
    endpointLabel: "엔드포인트 URL",
    endpointHelp: "/v1 은 붙여도, 안 붙여도 알아서 처리해요.",
    apiKeyLabel: "API 키",
    apiKeyToggle: (shown) => (shown ? "API 키 숨기기" : "API 키 보기"),
    modelLabel: "모델",
    modelPlaceholder: "위 버튼을 누르면 목록에서 선택할 수 있어요",
    modelsFound: (count) => `chat 타입 모델 ${count}개를 가져왔어요. 목록에서 골라 주세요.`,
    verifyHint: "현재 키로 사용할 수 있는 chat 타입 모델을 조회합니다.",
    verifying: "확인 중…",
    verifyButton: "연결 테스트 · 모델 목록 가져오기",
    verifyFailed: "연결을 확인하지 못했습니다. 잠시 후 다시 시도해 주세요.",
    summaryTool: "도구",
    summaryEndpoint: "엔드포인트",
    summaryModel: "모델",
    summaryApiKey: "API 키",
    backupInfoBefore: "기존 설정 파일은 ",
    backupInfoAfter:
      "으로 백업하고, Tessary 전용 설정 슬롯을 병합해요. API 키는 각 도구가 읽는 설정 파일과 재입력용 OS 자격증명 저장소에 함께 저장됩니다. Unix에서는 설정 파일과 백업을 사용자 전용 권한으로 보호하고, Windows에서는 사용자 프로필 권한을 따릅니다.",
    applying: "적용 중…",
    applyButton: "설정 적용",
    applyFailed: "설정을 적용하지 못했습니다. 기존 설정을 확인한 뒤 다시 시도해 주세요.",
    resultEnvironment: "환경변수 등록",
    resultTarget: (target) => `대상 · ${target}`,
    resultConfig: "설정 파일",
    resultBackup: (path) => `백업 · ${path}`,
    resultInfo: "안내",
    configureAnother: "다른 도구 설정하기",
    languageLabel: "언어",
    korean: "한국어",
    english: "English",
    homepageLabel: "Tessary 홈페이지",
    homepageTitle: "기본 브라우저에서 Tessary 홈페이지를 엽니다.",
    versionLabel: (version) => `버전 ${version}`,
    updateAvailable: (version) => `새 버전 v${version}`,
    updateAvailableTitle: "새 버전 다운로드 페이지를 엽니다.",
  },
  en: {
    windowTitle: __WINDOW_TITLE_EN__,
    steps: {
      provider: {
        choice: {
          label: "Choose tool",
          heading: "Choose a tool to connect",
          sub: "We found the coding tools installed on this PC. Choose one.",
        },
        connection: {
          label: "Connection",
          heading: "Enter connection details",
          sub: "Use the endpoint and key from Tessary's \"Coding Tools\" page.",
        },
        summary: {
          label: "Apply",
          heading: "Apply these settings?",
          sub: "We will safely back up your existing settings first.",
        },
        done: {
          label: "Done",
          heading: "Setup is complete 🎉",
          sub: "Restart the coding tool to start using it.",
        },
      },
      mcp: {
        choice: {
          label: "Choose MCP",
          heading: "Connect an MCP server?",
          sub: "Configure Tessary MCP in a separate setup flow.",
        },
        client: {
          label: "Connection",
          heading: "Choose an MCP client",
          sub: "Select Codex or Claude Code and enter the Tessary domain.",
        },
        apply: {
          label: "Apply",
          heading: "Apply this MCP connection?",
          sub: "The server is registered globally for the user as tessary.",
        },
        done: {
          label: "Done",
          heading: "MCP connection is complete 🎉",
          sub: "Restart the coding tool to use Tessary tools.",
        },
      },
    },
    stepperLabel: "Setup steps",
    toolGroupLabel: "Tool to configure",
    tools: toolTexts("en"),
    checking: "Checking…",
    installed: (version) => `Installed${suffix(version)}`,
    notInstalled: "Not installed",
    surfaceStatus: surface("App", "Not installed"),
    cliRequiredForMcp: "MCP connections require the CLI.",
    openInstallPage: "Open install page ↗",
    mcpServer: "Connect MCP Server",
    mcpDescription: "Add Tessary MCP tools to Codex or Claude Code.",
    mcp: {
      clientGroupLabel: "MCP client",
      domainLabel: "Tessary domain",
      domainHelp: "Enter only the domain and we will add https:// and /mcp automatically.",
      domainPlaceholder: SITE_HOST,
      checking: "Checking existing connection…",
      summaryClient: "Client",
      summaryUrl: "MCP URL",
      summaryScope: "Scope",
      existingConnection: "A tessary connection with another URL exists and requires confirmation before replacement.",
      existingUnsupported:
        "The existing tessary configuration has an unsupported format and cannot be replaced automatically.",
      replaceConfirm: (existing, next) =>
        `Replace the existing tessary MCP connection?\n\nExisting: ${existing}\nNew: ${next}`,
      connectButton: "Connect MCP",
      connecting: "Connecting MCP…",
      resultConnection: "MCP connection",
      resultScope: "Scope",
      statusAdded: "Registered a new connection.",
      statusExisting: "The same URL is already connected.",
      statusReplaced: "Replaced the existing connection with the new URL.",
      errors: {
        MCP_ENDPOINT_REQUIRED: "Enter the Tessary domain.",
        MCP_INVALID_URL: "Enter a valid Tessary domain or URL.",
        MCP_INVALID_SCHEME: "Only http or https URLs are supported.",
        MCP_URL_CREDENTIALS_NOT_ALLOWED: "Do not include a username or password in the URL.",
        MCP_URL_QUERY_NOT_ALLOWED: "Do not include a query string or fragment in the URL.",
        MCP_URL_PATH_NOT_ALLOWED: "Enter the root domain or the /mcp URL.",
        MCP_UNSUPPORTED_CLIENT: "This MCP client is not supported.",
        MCP_HOME_NOT_FOUND: "Could not find the user home directory.",
        MCP_CONFIG_READ_FAILED: "Could not read the existing MCP configuration.",
        MCP_CONFIG_PARSE_FAILED: "Check the format of the existing MCP configuration file.",
      },
      genericError: "Could not process the MCP connection. Check the existing settings and try again.",
    },
    restoreTitle:
      "Resets active Tessary settings and related environment variables so the coding tool uses its official login. Plugin and MCP settings are preserved.",
    restoring: "Restoring…",
    restoreButton: "Restore official settings",
    restoreDialogTitle: "Choose a tool to restore to official settings",
    restoreDialogDescription: "Select an installed tool whose active Tessary settings should be reset.",
    restoreDialogGroupLabel: "Coding tool to restore",
    restoreDialogWarning:
      "The selected tool's active Tessary settings and related environment variables will be reset according to that tool's restore scope. Existing official logins, plugins, and MCP settings are preserved.",
    restoreDialogUnavailable: "Tools that are not installed cannot be restored.",
    restoreDialogNoInstalled: "No installed coding tools are available to restore.",
    restoreCancel: "Cancel",
    restoreSubmit: "Restore official settings",
    restoreRemovedEnv: (names) => `Removed environment variables: ${names}`,
    restoreConfig: "Switched to official settings",
    restoreSuccess: restoreLine("Restored."),
    restoreFailed: (error) => `Restore failed: ${error}`,
    next: "Next →",
    previous: "← Back",
    endpointLabel: "Endpoint URL",
    endpointHelp: "/v1 is handled automatically whether you include it or not.",
    apiKeyLabel: "API key",
    apiKeyToggle: (shown) => (shown ? "Hide API key" : "Show API key"),
    modelLabel: "Model",
    modelPlaceholder: "Use the button above to choose from available models",
    modelsFound: (count) =>
      count === 1
        ? "Found 1 chat model. Pick it from the list."
        : `Found ${count} chat models. Pick one from the list.`,
    verifyHint: "Fetch chat models available for the current API key.",
    verifying: "Testing…",
    verifyButton: "Test connection · Fetch models",
    verifyFailed: "Could not test the connection. Try again in a moment.",
    summaryTool: "Tool",
    summaryEndpoint: "Endpoint",
    summaryModel: "Model",
    summaryApiKey: "API key",
    backupInfoBefore: "The existing configuration file is backed up as ",
    backupInfoAfter:
      ", then the Tessary-specific configuration is merged in. The API key is stored both in the configuration file used by the tool and in the OS credential store for reuse. On Unix, configuration files and backups are protected with user-only permissions. On Windows, your user profile permissions apply.",
    applying: "Applying…",
    applyButton: "Apply settings",
    applyFailed: "Could not apply the settings. Check the existing configuration and try again.",
    resultEnvironment: "Environment variables",
    resultTarget: (target) => `Target · ${target}`,
    resultConfig: "Configuration file",
    resultBackup: (path) => `Backup · ${path}`,
    resultInfo: "Information",
    configureAnother: "Configure another tool",
    languageLabel: "Language",
    korean: "한국어",
    english: "English",
    homepageLabel: "Tessary homepage",
    homepageTitle: "Open the Tessary homepage in your default browser.",
    versionLabel: (version) => `Version ${version}`,
    updateAvailable: (version) => `New version v${version}`,
    updateAvailableTitle: "Open the download page for the new version.",
  },
};

// The texts of the running-process guard's dialog.
export const processMessages = {
  ko: {
    title: "실행 중인 프로그램 확인",
    description:
      "설정을 변경하기 전에 아래 프로그램을 종료할까요? 종료하면 진행 중인 작업이 중단될 수 있습니다. ChatGPT는 종료 확인 대상이며 설정은 변경하지 않습니다.",
    busy: "프로그램 확인 또는 설정 변경 중…",
    failed: "일부 프로그램이 종료되지 않았습니다. 설정은 아직 변경하지 않았습니다.",
    changed: "새로운 프로세스가 발견되었습니다. 갱신된 목록을 확인하고 다시 선택해 주세요.",
    error: "프로그램을 확인하거나 종료하지 못했습니다.",
    retry: "다시 확인",
    retryStop: "종료 재시도",
    cancel: "취소",
    force: (action) => `강제 종료 후 ${action}`,
    forceWarning:
      "강제 종료하면 저장하지 않은 내용과 진행 중인 작업을 잃을 수 있습니다. 아래 프로그램을 강제 종료할까요?",
    forceConfirm: "작업 손실을 이해하고 강제 종료",
    back: "돌아가기",
    restart:
      "실행 중인 프로그램을 종료하지 않고 설정을 변경했습니다. 새 설정을 사용하려면 해당 도구를 재시작해야 할 수 있습니다.",
    action: { apply: "적용", restore: "복원", mcp: "연결" },
    stop: (action) => `종료 후 ${action}`,
    proceed: (action) => `그냥 ${action}`,
    count: (name, n) => `${name} · ${n}개 실행 중`,
  },
  en: {
    title: "Check running programs",
    description:
      "Close these programs before changing settings? Closing them can interrupt active work. ChatGPT is included only for the exit check; its settings will not change.",
    busy: "Checking programs or updating settings…",
    failed: "Some programs did not exit. Settings have not been changed.",
    changed: "New processes were found. Review the updated list and choose again.",
    error: "Could not inspect or close programs.",
    retry: "Check again",
    retryStop: "Retry closing",
    cancel: "Cancel",
    force: (action) => `Force quit and ${action}`,
    forceWarning:
      "Force quitting can lose unsaved changes and interrupt active work. Force quit the programs below?",
    forceConfirm: "Accept data loss risk and force quit",
    back: "Go back",
    restart:
      "Settings were changed without closing running programs. You may need to restart the tool to use the new settings.",
    action: { apply: "apply", restore: "restore", mcp: "connect" },
    stop: (action) => `Close and ${action}`,
    proceed: (action) => `Just ${action}`,
    count: (name, n) => `${name} · ${n} running`,
  },
};
