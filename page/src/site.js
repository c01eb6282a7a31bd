// The product's web site: its host is offered as the MCP domain, its root is
// the home page, and it serves the version manifest.
export const SITE_HOST = "tessary.dalvoren.kr";
export const HOME_URL = `https://${SITE_HOST}/`;
export const MANIFEST_URL = `https://${SITE_HOST}/tool/version.json`;
