// Wire the sale buttons: data-sale opens the sale detail, data-invoice downloads the invoice,
// data-resume resumes the activation, each with the sale id it carries. The sales screen, the
// dashboard, the result screen and the detail dialog share it.
import { resume_activation } from "./activate";
import { download_invoice } from "./invoice";
import { open_sale_detail } from "./sale_detail";

/** Assigned, not added: wiring the same region twice still acts once per click. */
export function wire_sale_buttons(root: ParentNode): void {
  for (const element of Array.from(root.querySelectorAll<HTMLElement>("[data-sale]"))) {
    element.onclick = () => open_sale_detail(element.dataset["sale"] ?? "");
  }
  for (const element of Array.from(root.querySelectorAll<HTMLButtonElement>("[data-invoice]"))) {
    element.onclick = () => void download_invoice(element.dataset["invoice"] ?? "", element);
  }
  for (const element of Array.from(root.querySelectorAll<HTMLElement>("[data-resume]"))) {
    element.onclick = () => void resume_activation(element.dataset["resume"] ?? "");
  }
}
