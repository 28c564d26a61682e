// The test bundle of the sales browser checks: the page's features installed as main.ts installs
// them, and hooks that draw a sales screen for given workspace data without a backend (the
// style checks at both window sizes and the drawing benchmark). Never part of app.js.
import { install_admin } from "../../../../page/admin/install";
import { install_dashboard } from "../../../../page/dashboard/install";
import { install_onboarding } from "../../../../page/onboarding/install";
import { install_sales } from "../../../../page/sales/install";
import { render_screen } from "../../../../page/core/navigation";
import type { Catalog, Declaration, Member, QuoteRecord, SaleRecord, SalesSummary } from "../../../../page/core/records";
import { reset_state, state, type ScreenName } from "../../../../page/core/state";
import { render_workspace } from "../../../../page/core/workspace";
import { apply_language } from "../../../../page/i18n/index";
import { quote_money_lines_html } from "../../../../page/sales/money_lines";
import { transfer_amount_text } from "../../../../page/sales/pricing";
import { show_activation_result, type ActivationResult } from "../../../../page/sales/result_screen";
import { open_sale_detail } from "../../../../page/sales/sale_detail";
import { sales_screen_html } from "../../../../page/sales/sales_screen";
import { sales_state } from "../../../../page/sales/state";
import { refresh_chrome } from "../../../../page/core/chrome";

install_onboarding();
install_dashboard();
install_sales();
install_admin();

export interface WorkspaceData {
  member: Member;
  catalog: Catalog;
  declaration?: Declaration;
  sales?: SaleRecord[];
  count?: number;
  summary?: SalesSummary;
  language?: string;
}

const sales = {
  show(screen: ScreenName, data: WorkspaceData): void {
    reset_state();
    apply_language(data.language ?? "en");
    state.member = data.member;
    state.catalog = data.catalog;
    state.prices = null;
    state.declaration = data.declaration ?? { en: "", sources: [], version: 1 };
    state.sales = data.sales ?? [];
    state.sales_count = data.count ?? state.sales.length;
    state.sales_summary = data.summary ?? {};
    state.current_screen = screen;
    render_workspace();
  },
  show_quote(quote: QuoteRecord): void {
    sales_state.current_quote = quote;
    const output = document.getElementById("quote-output");
    if (output) output.innerHTML = quote_money_lines_html(quote, state.catalog);
    const amount = document.querySelector<HTMLInputElement>("#transfer_amount");
    if (amount) amount.value = transfer_amount_text(quote);
    refresh_chrome();
  },
  show_result(result: ActivationResult): void {
    show_activation_result(result);
  },
  open_detail(id: string): void {
    open_sale_detail(id);
  },
  /** Draws of the sales screen as the page does them (markup, wiring, icons); milliseconds per draw. */
  time_draw(times = 1): number {
    const start = performance.now();
    for (let i = 0; i < times; i++) render_screen();
    return (performance.now() - start) / times;
  },
  /** The same finished markup set at once with one innerHTML; milliseconds per setting. */
  time_baseline(markup: string, times = 1): number {
    const content = document.getElementById("content");
    const start = performance.now();
    for (let i = 0; i < times; i++) if (content) content.innerHTML = markup;
    return (performance.now() - start) / times;
  },
  drawn_markup(): string {
    return document.getElementById("content")?.innerHTML ?? "";
  },
  sales_screen_html,
};

(window as unknown as { __sales: typeof sales }).__sales = sales;
