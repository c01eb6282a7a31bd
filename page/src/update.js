// The page's own check for a newer release: one manifest fetch per start,
// silent on every failure.
import { MANIFEST_URL } from "./site.js";

// page/package.json's version, put in by the build (vite.config.js).
export const APP_VERSION = __APP_VERSION__;

const VERSION = /^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$/;

// The three parts as BigInt (no precision limit), or null.
export function parseVersion(text) {
  if (typeof text !== "string") return null;
  const match = VERSION.exec(text.trim());
  return match ? match.slice(1).map((part) => BigInt(part)) : null;
}

export function isNewerVersion(current, latest) {
  const a = parseVersion(current);
  const b = parseVersion(latest);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) if (a[i] !== b[i]) return b[i] > a[i];
  return false;
}

function isHttpsAddress(text) {
  try {
    return new URL(text).protocol === "https:";
  } catch {
    return false;
  }
}

export function parseVersionManifest(value) {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const { latestVersion, downloadUrl } = value;
  if (!parseVersion(latestVersion)) return null;
  if (typeof downloadUrl !== "string" || !isHttpsAddress(downloadUrl)) return null;
  return { latestVersion: latestVersion.trim(), downloadUrl };
}

// An UpdateNotice {version, downloadUrl}, or null; never rejects.
export async function checkForUpdate(current, url = MANIFEST_URL, fetchFn = globalThis.fetch) {
  try {
    const response = await fetchFn(url, { method: "GET", cache: "no-store" });
    if (!response.ok) return null;
    const manifest = parseVersionManifest(await response.json());
    if (!manifest || !isNewerVersion(current, manifest.latestVersion)) return null;
    return { version: manifest.latestVersion, downloadUrl: manifest.downloadUrl };
  } catch {
    return null;
  }
}
