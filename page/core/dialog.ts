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

// Keyboard use of the dialog: Tab and Shift+Tab cycle within it while it is open, and closing
// it gives the focus back to the control that had it before it opened. The table behind the
// dialog may be drawn again meanwhile (a live refresh); the opener is then found again by the
// attributes that name it.
const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';
const OPENER_ATTRIBUTES = ["id", "data-sale", "data-review", "data-nav"];

let last_outside_focus: HTMLElement | null = null;
let opener: HTMLElement | null = null;
let opener_selector: string | null = null;

function selector_of(element: HTMLElement): string | null {
  for (const name of OPENER_ATTRIBUTES) {
    const value = element.getAttribute(name);
    if (value) return `${element.tagName.toLowerCase()}[${name}="${CSS.escape(value)}"]`;
  }
  return null;
}

function focusable_in(dialog: HTMLDialogElement): HTMLElement[] {
  return Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((element) => element.getClientRects().length > 0);
}

/** Remembers the last focused control outside the dialog: the one that opens it. */
export function on_document_focus(event: FocusEvent): void {
  const target = event.target;
  if (!(target instanceof HTMLElement) || target.closest("dialog")) return;
  last_outside_focus = target;
}

/** The dialog's opening (its open attribute appearing): takes the focus in. */
export function on_dialog_opened(dialog: HTMLDialogElement): void {
  opener = last_outside_focus;
  opener_selector = opener ? selector_of(opener) : null;
  if (!dialog.contains(document.activeElement)) focusable_in(dialog)[0]?.focus();
}

export function on_dialog_keydown(event: KeyboardEvent): void {
  const dialog = event.currentTarget;
  if (event.key !== "Tab" || !(dialog instanceof HTMLDialogElement)) return;
  const items = focusable_in(dialog);
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) {
    event.preventDefault();
    return;
  }
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !dialog.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !dialog.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

/** After the dialog closed: the focus back where it was. */
export function restore_focus(): void {
  let target: HTMLElement | null = opener?.isConnected ? opener : null;
  if (!target && opener_selector) target = document.querySelector<HTMLElement>(opener_selector);
  opener = null;
  opener_selector = null;
  target?.focus();
}

/** Follows the dialog's open attribute: whoever calls showModal, the focus is handled here. */
export function watch_dialog_focus(dialog: HTMLDialogElement): void {
  document.addEventListener("focusin", on_document_focus, true);
  dialog.addEventListener("keydown", on_dialog_keydown);
  dialog.addEventListener("close", restore_focus);
  new MutationObserver(() => {
    if (dialog.open) on_dialog_opened(dialog);
  }).observe(dialog, { attributes: true, attributeFilter: ["open"] });
}
