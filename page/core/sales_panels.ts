// The pieces of the sales screens that other screens show too: the figures strip, the sales
// table with its row buttons, and the display plan card. The sales feature hands them over
// with set_sales_panels; until it does, the pieces draw nothing.
import type { SaleRecord } from "./records";

export interface SalesPanels {
  /** The figures strip over state.sales_summary. */
  readonly figures: () => string;
  /** The sales table of the given rows, with its empty state. */
  readonly table: (sales: readonly SaleRecord[]) => string;
  /** Binds the sale, invoice and resume buttons under root, with one handler on root. */
  readonly wire: (root: HTMLElement) => void;
  /** A display-only plan card (purchase price, maximum resale price, features). */
  readonly plan_card: (code: string) => string;
}

const NONE: SalesPanels = {
  figures: () => "",
  table: () => "",
  wire: () => {},
  plan_card: () => "",
};

let panels: SalesPanels = NONE;

export function set_sales_panels(given: Partial<SalesPanels> | null): void {
  panels = { ...NONE, ...(given ?? {}) };
}

export function sales_panels(): SalesPanels {
  return panels;
}
