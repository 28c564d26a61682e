// The sales screen (`sales`): figures strip, the sales of the loaded page with their count,
// the monthly statement and the pagination arrows.
import { fill, format_count, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { save_to_disk } from "../core/bridge";
import { load_sales } from "../core/loading";
import { bind_go_links, render_screen } from "../core/navigation";
import { page_header } from "../core/page_header";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { icon_markup } from "./icon_markup";
import { error_message, show_toast } from "../core/toasts";
import { figures_html } from "./figures";
import { arrow_states, page_count } from "./paging";
import { wire_sale_buttons } from "./sale_buttons";
import { sales_table_html } from "./sales_table";

/** The month of now in UTC, as a month input gives it ("2025-01"). */
export function current_month(now: Date = new Date()): string {
  return now.toISOString().slice(0, 7);
}

export function statement_file_name(month: string): string {
  return `Calvora-statement-${month}.csv`;
}

export function sales_screen_html(now: Date = new Date()): string {
  const arrows = arrow_states(state.sales_page, state.sales_count);
  const refresh = `<button type="button" class="btn secondary" id="refresh-sales">${icon_markup("refresh-cw")}` +
    `<span>${escape_html(localize("Actualiser", "Refresh"))}</span></button>`;
  return page_header(
      localize("Ventes & factures", "Sales & invoices"),
      localize("Chaque licence, son justificatif et sa facture Calvora.", "Every licence, its transfer receipt and Calvora invoice."),
      refresh,
    ) +
    figures_html() +
    `<section class="panel sales-panel" data-screen="sales"><div class="panel-head">` +
    `<h2>${escape_html(fill(localize("Ventes : {n}", "Sales: {n}"), { n: state.sales_count }))}</h2>` +
    `<div class="row statement"><input type="month" id="statement-month" value="${current_month(now)}" ` +
    `aria-label="${escape_html(localize("Mois du relevé", "Statement month"))}">` +
    `<button type="button" class="btn secondary small" id="statement">${icon_markup("download")}` +
    `<span>${escape_html(localize("Relevé mensuel", "Monthly statement"))}</span></button></div></div>` +
    sales_table_html(state.sales) +
    `<div class="pagination"><span>${escape_html(localize("Page", "Page"))} ${format_count(state.sales_page + 1)} / ${format_count(page_count(state.sales_count))}</span>` +
    `<div class="row"><button type="button" class="icon-btn" id="prev-page" title="${escape_html(localize("Précédent", "Previous"))}"` +
    ` aria-label="${escape_html(localize("Précédent", "Previous"))}"${arrows.prev_disabled ? " disabled" : ""}>${icon_markup("chevron-left")}</button>` +
    `<button type="button" class="icon-btn" id="next-page" title="${escape_html(localize("Suivant", "Next"))}"` +
    ` aria-label="${escape_html(localize("Suivant", "Next"))}"${arrows.next_disabled ? " disabled" : ""}>${icon_markup("chevron-right")}</button>` +
    `</div></div></section>`;
}

/** Reloads the page of sales and draws the screen again; a failure leaves the screen as it was. */
async function reload_and_redraw(): Promise<void> {
  try {
    await load_sales();
    if (state.current_screen === "sales") render_screen();
  } catch (error) {
    show_toast(error_message(error), true);
  }
}

export async function download_statement(button: HTMLButtonElement, month: string): Promise<void> {
  button.disabled = true;
  try {
    const bytes = await api_request(`${ROUTES.statement.path}?month=${encodeURIComponent(month)}`, { binary: true });
    await save_to_disk(statement_file_name(month), bytes);
  } catch (error) {
    show_toast(error_message(error), true);
  } finally {
    button.disabled = false;
  }
}

export function render_sales_screen(content: HTMLElement): void {
  content.innerHTML = sales_screen_html();
  content.querySelector("#refresh-sales")?.addEventListener("click", () => void reload_and_redraw());
  content.querySelector("#prev-page")?.addEventListener("click", () => {
    state.sales_page = Math.max(0, state.sales_page - 1);
    void reload_and_redraw();
  });
  content.querySelector("#next-page")?.addEventListener("click", () => {
    state.sales_page += 1;
    void reload_and_redraw();
  });
  const statement = content.querySelector<HTMLButtonElement>("#statement");
  statement?.addEventListener("click", () => {
    const month = content.querySelector<HTMLInputElement>("#statement-month")?.value ?? "";
    void download_statement(statement, month);
  });
  wire_sale_buttons(content);
  bind_go_links(content);
}
