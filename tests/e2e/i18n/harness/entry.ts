// The test bundle of the right-to-left checks: every feature installed as main.ts installs
// them, and hooks that draw any screen (signed out or in the workspace) in a given language
// from given data, without a backend. Never part of app.js.
import { install_admin } from "../../../../page/admin/install";
import { install_brand } from "../../../../page/brand/install";
import { install_dashboard } from "../../../../page/dashboard/install";
import { install_onboarding } from "../../../../page/onboarding/install";
import { install_sales } from "../../../../page/sales/install";
import type { AuthScreen } from "../../../../page/core/signed_out";
import type { Catalog, Member, SaleRecord, SalesSummary } from "../../../../page/core/records";
import { reset_state, state, type ScreenName } from "../../../../page/core/state";
import { render_workspace } from "../../../../page/core/workspace";
import { apply_language } from "../../../../page/i18n/index";
import { show_auth_screen } from "../../../../page/onboarding/show_auth_screen";
import { show_activation_result } from "../../../../page/sales/result_screen";
import { open_sale_detail } from "../../../../page/sales/sale_detail";

install_onboarding();
install_dashboard();
install_sales();
install_brand();
install_admin();

interface WorkspaceData {
  member: Member;
  catalog: Catalog;
  sales?: SaleRecord[];
  count?: number;
  summary?: SalesSummary;
  account_email?: string;
}

const screens = {
  signed_out(screen: AuthScreen, language: string): void {
    reset_state();
    apply_language(language);
    show_auth_screen(screen);
  },
  workspace(screen: ScreenName, language: string, data: WorkspaceData): void {
    reset_state();
    apply_language(language);
    state.member = data.member;
    state.catalog = data.catalog;
    state.account_email = data.account_email ?? null;
    state.declaration = { en: "I certify that this sale is genuine.", sources: [], version: 1 };
    state.sales = data.sales ?? [];
    state.sales_count = data.count ?? state.sales.length;
    state.sales_summary = data.summary ?? {};
    state.current_screen = screen;
    render_workspace();
  },
  result(sale: SaleRecord, password: string): void {
    show_activation_result({ sale, password });
  },
  detail(id: string): void {
    open_sale_detail(id);
  },
};

(window as unknown as { __screens: typeof screens }).__screens = screens;
