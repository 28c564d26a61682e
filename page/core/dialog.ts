// The page's one dialog (#modal): backdrop clicks close it, and closing tells the screen that
// filled it (a feature registers what it forgets with on_dialog_closed).
type CloseListener = () => void;

const close_listeners = new Map<string, CloseListener>();

/** Runs when the dialog closes, and at once when close_dialog closes it. */
export function on_dialog_closed(name: string, listener: CloseListener): void {
  close_listeners.set(name, listener);
}

function dialog_closed(): void {
  for (const listener of close_listeners.values()) listener();
}

export function modal(): HTMLDialogElement | null {
  const element = document.getElementById("modal");
  return element instanceof HTMLDialogElement ? element : null;
}

export function close_dialog(): void {
  const dialog = modal();
  if (dialog?.open) dialog.close();
  // The close event arrives later; whoever closes the dialog expects its content forgotten now.
  dialog_closed();
}

/** A click on the dialog element itself outside its box is a click on the backdrop. */
export function on_dialog_click(event: MouseEvent): void {
  const dialog = event.currentTarget;
  if (!(dialog instanceof HTMLDialogElement) || event.target !== dialog) return;
  const box = dialog.getBoundingClientRect();
  const inside =
    event.clientX >= box.left &&
    event.clientX <= box.right &&
    event.clientY >= box.top &&
    event.clientY <= box.bottom;
  if (!inside) dialog.close();
}

export function on_dialog_close(): void {
  dialog_closed();
}
