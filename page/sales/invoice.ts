// Download invoice: GET "/invoice/" + the sale id as bytes, saved under the sale's invoice
// number from the loaded page of sales ("Calvora-invoice.pdf" when it has none).
import { api_request } from "../core/api";
import { save_to_disk } from "../core/bridge";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { error_message, show_toast } from "../core/toasts";

export const FALLBACK_INVOICE_NAME = "Calvora-invoice";

export function invoice_file_name(sale_id: string): string {
  const number = state.sales.find((sale) => sale.id === sale_id)?.invoice_no;
  return `${typeof number === "string" && number !== "" ? number : FALLBACK_INVOICE_NAME}.pdf`;
}

export async function download_invoice(sale_id: string, button?: HTMLButtonElement | null): Promise<void> {
  if (button) button.disabled = true;
  try {
    const bytes = await api_request(ROUTES.invoice.path + encodeURIComponent(sale_id), { binary: true });
    await save_to_disk(invoice_file_name(sale_id), bytes);
  } catch (error) {
    show_toast(error_message(error), true);
  } finally {
    if (button) button.disabled = false;
  }
}
