// Wire the sale buttons: data-sale opens the sale detail, data-invoice downloads the invoice,
// data-resume resumes the activation, each with the sale id it carries. The sales screen, the
// dashboard, the result screen and the detail dialog share it.
import { resume_activation } from "./activate";
import { download_invoice } from "./invoice";
import { open_sale_detail } from "./sale_detail";

const SALE_BUTTONS = "[data-sale], [data-invoice], [data-resume]";

function on_sale_button(event: MouseEvent, root: HTMLElement): void {
  const target = event.target instanceof Element ? event.target : null;
  const button = target?.closest<HTMLElement>(SALE_BUTTONS);
  if (!button || !root.contains(button)) return;
  const { sale, invoice, resume } = button.dataset;
  if (sale !== undefined) open_sale_detail(sale);
  else if (invoice !== undefined) void download_invoice(invoice, button instanceof HTMLButtonElement ? button : null);
  else if (resume !== undefined) void resume_activation(resume);
}

/**
 * One click handler on root for every sale button under it, drawn now or later: a table of
 * fifty rows costs one handler instead of a hundred, and replacing the rows drops none.
 * Assigned, not added: wiring the same region twice still acts once per click.
 */
export function wire_sale_buttons(root: HTMLElement): void {
  root.onclick = (event) => on_sale_button(event, root);
}
