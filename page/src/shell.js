// The one module that talks to the desktop shell. The shell's bridge lives in
// a script world of its own, reached through two document events: a call
// carries an id, the command name and its arguments; the reply carries the id
// and the shell's answer, {"ok":true,"value":...} or {"ok":false,"error":"..."}.

const CALL_EVENT = "tessary:call";
const REPLY_EVENT = "tessary:reply";
const NOT_IN_SHELL = "The desktop shell is not available";

const pending = new Map();
let nextId = 1;
let listening = false;

export function inShell() {
  return typeof window !== "undefined" && typeof window.__TESSARY_SHELL__ === "object";
}

// Turns the shell's reply text into the answer or the rejection text.
export function settleReply(replyText, resolve, reject) {
  let reply;
  try {
    reply = JSON.parse(replyText);
  } catch {
    reject("The desktop shell sent an unreadable answer");
    return;
  }
  if (reply && reply.ok === true) resolve(reply.value);
  else if (reply && reply.ok === false && typeof reply.error === "string") reject(reply.error);
  else reject("The desktop shell sent an unreadable answer");
}

function onReply(event) {
  let message;
  try {
    message = JSON.parse(event.detail);
  } catch {
    return;
  }
  const entry = pending.get(message.id);
  if (!entry) return;
  pending.delete(message.id);
  settleReply(message.reply, entry.resolve, entry.reject);
}

function call(cmd, args) {
  if (!inShell()) return Promise.reject(NOT_IN_SHELL);
  if (!listening) {
    document.addEventListener(REPLY_EVENT, onReply);
    listening = true;
  }
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    const detail = JSON.stringify(args === undefined ? { id, cmd } : { id, cmd, args });
    document.dispatchEvent(new CustomEvent(CALL_EVENT, { detail }));
  });
}

// Calls a native command: resolves with its JSON answer, rejects with one text.
export function invoke(cmd, args) {
  return call(cmd, args);
}

// Opens an address in the default browser (web, mail and telephone addresses only).
export function openUrl(url) {
  return call("shell:open_url", { url });
}

// Sets the native window's title; outside the shell it does nothing.
export function setWindowTitle(title) {
  if (!inShell()) return Promise.resolve();
  return call("shell:set_title", { title });
}
