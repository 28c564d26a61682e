// The page's one dialog (#modal): backdrop clicks close it, and closing forgets the sale it showed.
import { state } from "./state";

export function modal(): HTMLDialogElement | null {
  const element = document.getElementById("modal");
  return element instanceof HTMLDialogElement ? element : null;
}

export function close_dialog(): void {
  const dialog = modal();
  if (dialog?.open) dialog.close();
  // The close event arrives later; whoever closes the dialog expects its sale forgotten now.
  state.open_sale_id = null;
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
  state.open_sale_id = null;
}
