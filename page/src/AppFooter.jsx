import { openUrl } from "./shell.js";
import { HOME_URL } from "./site.js";
import { APP_VERSION } from "./update.js";

const open = (url) => openUrl(url).catch(() => {});

export default function AppFooter({ t, pageLocale, setPageLocale, updateNotice }) {
  return (
    <footer className="app-footer">
      <div className="footer-row" role="group" aria-label={t.languageLabel}>
        <span aria-hidden="true">{t.languageLabel}</span>
        <div className="language-switch">
          <button type="button" aria-pressed={pageLocale === "ko"} onClick={() => setPageLocale("ko")}>
            {t.korean}
          </button>
          <span aria-hidden="true">|</span>
          <button type="button" aria-pressed={pageLocale === "en"} onClick={() => setPageLocale("en")}>
            {t.english}
          </button>
        </div>
      </div>
      <div className="footer-row">
        <button type="button" className="homepage-link" title={t.homepageTitle} onClick={() => open(HOME_URL)}>
          {t.homepageLabel} ↗
        </button>
        <span className="footer-divider" aria-hidden="true">
          ·
        </span>
        <span className="app-version">{t.versionLabel(APP_VERSION)}</span>
        {updateNotice ? (
          <>
            <span className="footer-divider" aria-hidden="true">
              ·
            </span>
            <button
              type="button"
              className="update-link"
              title={t.updateAvailableTitle}
              onClick={() => open(updateNotice.downloadUrl)}
            >
              {t.updateAvailable(updateNotice.version)}
            </button>
          </>
        ) : null}
      </div>
    </footer>
  );
}
