// The dashboard (screen "dashboard"): for a reseller the welcome panel and quick-start cards,
// for an administrator a plain head; then the figures strip, the five latest sales and, for a
// reseller, the partner catalogue. Refresh re-reads the product account and the first sales page.
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { refresh_chrome } from "../core/chrome";
import { load_sales, type MeReply } from "../core/loading";
import { bind_go_links } from "../core/navigation";
import { page_header } from "../core/page_header";
import { ROUTES } from "../core/routes";
import { sales_panels } from "../core/sales_panels";
import { is_admin } from "../core/screens";
import { state } from "../core/state";
import { error_message, show_toast } from "../core/toasts";
import { quickstart_html, welcome_html } from "./welcome";

export const LATEST_SALES_SHOWN = 5;

function head_html(): string {
  if (!is_admin(state.member)) return welcome_html() + quickstart_html();
  const refresh =
    `<button type="button" class="btn secondary" id="refresh-dashboard"><i data-lucide="refresh-cw"></i>` +
    `<span>${escape_html(localize("Actualiser", "Refresh"))}</span></button>`;
  return page_header(
    localize("Vue d’ensemble", "Overview"),
    localize("Retrouvez vos ventes, vos marges et vos dernières activations.", "Track your sales, margins and latest activations."),
    refresh,
  );
}

function latest_sales_html(): string {
  return `<section class="panel latest-sales"><div class="panel-head"><div>` +
    `<h2>${escape_html(localize("Dernières ventes", "Latest sales"))}</h2>` +
    `<p>${escape_html(localize("Vos cinq dernières ventes", "Your five latest sales"))}</p></div>` +
    `<button type="button" class="btn ghost small" data-go="sales"><span>${escape_html(localize("Tout voir", "View all"))}</span>` +
    `<i data-lucide="chevron-right"></i></button></div>` +
    sales_panels().table(state.sales.slice(0, LATEST_SALES_SHOWN)) +
    `</section>`;
}

function catalogue_html(): string {
  if (is_admin(state.member)) return "";
  const cards = Object.keys(state.catalog ?? {}).map((code) => sales_panels().plan_card(code)).join("");
  return `<div class="section-head dashboard-catalogue"><div><h2>${escape_html(localize("Votre catalogue partenaire", "Your partner catalogue"))}</h2>` +
    `<p class="help">${escape_html(localize("Revendez au prix de votre choix, sans dépasser le prix public.", "Resell at the price of your choice, up to the public price."))}</p></div></div>` +
    `<div class="grid3">${cards}</div>`;
}

export function render_dashboard(content: HTMLElement | null = document.getElementById("content")): void {
  if (!content) return;
  content.innerHTML = `<div data-screen="dashboard">${head_html()}${sales_panels().figures()}${latest_sales_html()}${catalogue_html()}</div>`;
  bind_go_links(content);
  sales_panels().wire(content);
  const refresh = content.querySelector<HTMLButtonElement>("#refresh-dashboard");
  if (refresh) refresh.onclick = () => void refresh_dashboard();
  refresh_chrome(content);
}

/** Not guarded: two quick presses run two reloads and the later drawing wins. */
export async function refresh_dashboard(): Promise<void> {
  state.sales_page = 0;
  try {
    const reply = await api_request<MeReply>(ROUTES.me.path);
    state.product_account = reply.calvora ?? null;
    await load_sales();
  } catch (error) {
    show_toast(error_message(error), true);
    return;
  }
  if (state.current_screen === "dashboard") render_dashboard();
}
