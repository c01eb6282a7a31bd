// The restore dialog's state: open or not, the tool picked, the restore and
// the line it leaves on the choice step.
import { restoreSetup } from "./commands.js";
import { messages } from "./i18n.js";
import { usePatchState } from "./patchState.js";
import { ToolInfo } from "./tools.js";
import { errorText } from "./text.js";
import { restoreNoticeText } from "./wizardRules.js";

const initialState = () => ({
  restoreOpen: false,
  restoreTool: null,
  restoring: false,
  restoreError: null,
  restoreNotice: null,
});

export function useRestore({ locale, guard }) {
  const [state, update, latest] = usePatchState(initialState);

  const runRestore = async () => {
    const tool = latest.current.restoreTool;
    if (tool === null) return;
    const label = ToolInfo[tool].label;
    update({ restoring: true, restoreNotice: null, restoreError: null });
    try {
      await guard.run(
        tool,
        "restore",
        async () => {
          const answer = await restoreSetup(tool, locale.current);
          const notice = restoreNoticeText(label, answer, messages[locale.current]);
          update({ restoreNotice: notice, restoreOpen: false, restoreTool: null });
        },
        { showsBusy: true },
      );
    } catch (error) {
      const t = messages[locale.current];
      update({ restoreError: t.restoreFailed(errorText(error, t.applyFailed)) });
    } finally {
      update({ restoring: false });
    }
  };

  return {
    state,
    openRestore: () => update({ restoreTool: null, restoreError: null, restoreNotice: null, restoreOpen: true }),
    closeRestore: () =>
      update((prev) => (prev.restoring ? {} : { restoreOpen: false, restoreTool: null, restoreError: null })),
    pick: (id) => update({ restoreTool: id }),
    runRestore,
  };
}
