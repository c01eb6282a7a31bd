// Rules about texts that the page's modules share.

export const nonEmpty = (text) => typeof text === "string" && text !== "";

export const trimmed = (text) => (typeof text === "string" ? text.trim() : "");

// The text of a rejection (the native side rejects with a text), or fallback
// where it gives none.
export function errorText(error, fallback = "") {
  const text = error == null ? "" : String(error);
  return text || fallback;
}
