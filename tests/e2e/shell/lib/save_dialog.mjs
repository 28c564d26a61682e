// Answering the shell's save dialog as a user would, with real X input. The
// dialog has no title of its own (GTK then shows the application name), so it
// is told apart from the main window by its id and its window type.
import { setTimeout as sleep } from "node:timers/promises";

import { waitFor } from "./processes.mjs";
import { WINDOW_TIMEOUT_MS } from "./x11.mjs";

const PROGRAM_CLASS = "calvora-reseller";
// The dialog maps before its name field takes keys.
const DIALOG_SETTLE_MS = 500;
const SAVE_ATTEMPTS = 4;
const REACTION_TIMEOUT_MS = 3_000;

async function isDialog(shell, id) {
  try {
    return /_NET_WM_WINDOW_TYPE_DIALOG/.test(await shell.screen.property(id, "_NET_WM_WINDOW_TYPE"));
  } catch {
    return false; // gone meanwhile
  }
}

// The program's visible dialog windows (its pop-ups, such as the name
// field's completion list, are not dialogs).
export async function openDialogs(shell) {
  const dialogs = [];
  for (const id of await shell.screen.windowsOfClass(PROGRAM_CLASS)) {
    if (id !== shell.window && (await isDialog(shell, id))) dialogs.push(id);
  }
  return dialogs;
}

export async function waitForDialog(shell, timeoutMs = WINDOW_TIMEOUT_MS) {
  const id = await waitFor("the save dialog", async () => (await openDialogs(shell))[0], timeoutMs);
  await sleep(DIALOG_SETTLE_MS);
  return id;
}

// GTK's "replace the existing file?" question, on top of the save dialog.
export async function waitForReplaceQuestion(shell, dialog) {
  const id = await waitFor("the replace question", async () => {
    for (const other of (await openDialogs(shell)).filter((id) => id !== dialog)) {
      if (/window id/.test(await shell.screen.property(other, "WM_TRANSIENT_FOR"))) return other;
    }
    return undefined;
  }, WINDOW_TIMEOUT_MS);
  await sleep(DIALOG_SETTLE_MS);
  return id;
}

// After a failed journey: cancels whatever is still open.
export async function dismissDialogs(shell) {
  for (const id of await openDialogs(shell)) {
    await cancel(shell, id).catch(() => {});
  }
  await waitForDialogsClosed(shell);
}

export async function waitForDialogsClosed(shell) {
  await waitFor("the save dialog to close", async () => (await openDialogs(shell)).length === 0, WINDOW_TIMEOUT_MS);
}

// Copies the suggested name to the clipboard, then saves under `path`.
// Returns once the dialog has reacted: closed, or asked a question on top.
export async function saveAs(shell, dialog, path) {
  await shell.screen.focus(dialog);
  await shell.screen.key("ctrl+a");
  await shell.screen.key("ctrl+c");
  await shell.screen.type(path);
  // When the typed name matches a file, the name field may offer it in a
  // completion list, which takes a Return for itself (keeping the same name).
  // Return is harmless either way, so it is repeated until the dialog reacts.
  const reacted = async () => {
    const open = await openDialogs(shell);
    return !open.includes(dialog) || open.some((id) => id !== dialog);
  };
  for (let attempt = 0; attempt < SAVE_ATTEMPTS; attempt++) {
    await shell.screen.key("Return");
    if (await waitFor("the save dialog to react", reacted, REACTION_TIMEOUT_MS).catch(() => false)) return;
  }
  throw new Error(`the save dialog did not take ${path} after ${SAVE_ATTEMPTS} presses of Return`);
}

export async function cancel(shell, dialog) {
  await shell.screen.focus(dialog);
  await shell.screen.key("Escape");
}

// The clipboard's text, pasted with the keyboard into a field of the page:
// the shell's own clipboard, read without any extra tool.
export async function pastedText(shell) {
  await shell.session.execute(`
    const field = document.createElement("textarea");
    field.id = "journey-paste";
    field.style = "position:fixed;top:0;left:0;z-index:2147483647";
    document.body.append(field);
    field.focus();`);
  await shell.screen.focus(shell.window);
  await shell.screen.key("ctrl+v");
  const text = await waitFor("the pasted text",
    () => shell.session.execute(`return document.getElementById("journey-paste").value;`), WINDOW_TIMEOUT_MS);
  await shell.session.execute(`document.getElementById("journey-paste").remove();`);
  return text;
}
