// The sales views other screens show and the live updates redraw, as the sales feature hands
// them to the frame (set_sales_views): the sales table, the figures strip, the wiring of the
// sale buttons and the redraw of the sale detail open in the dialog. Until the feature is
// installed the table and the strip are empty and the redraw does nothing.
import type { SaleRecord } from "./records";

export interface SalesViews {
  /** The sales table of a list of sales (the dashboard shows its five latest). */
  readonly sales_table: (sales: readonly SaleRecord[]) => string;
  /** The figures strip of sales_summary. */
  readonly figures: () => string;
  /** Wires data-sale, data-invoice and data-resume buttons under root. */
  readonly wire_sale_buttons: (root: ParentNode) => void;
  /** Draws the open sale detail again when it still names a sale of the loaded page. */
  readonly redraw_sale_detail: () => void;
}

const NO_VIEWS: SalesViews = {
  sales_table: () => "",
  figures: () => "",
  wire_sale_buttons: () => {},
  redraw_sale_detail: () => {},
};

let views: SalesViews = NO_VIEWS;

export function set_sales_views(next: SalesViews | null): void {
  views = next ?? NO_VIEWS;
}

export function sales_views(): SalesViews {
  return views;
}
