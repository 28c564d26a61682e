// The sales list's pages: 50 sales a page, at least one page, and the state of its arrows.
export const SALES_PAGE_SIZE = 50;

export function page_count(sales_count: number): number {
  const count = Number.isFinite(sales_count) && sales_count > 0 ? sales_count : 0;
  return Math.max(1, Math.ceil(count / SALES_PAGE_SIZE));
}

export interface ArrowStates {
  readonly prev_disabled: boolean;
  readonly next_disabled: boolean;
}

export function arrow_states(sales_page: number, sales_count: number): ArrowStates {
  return {
    prev_disabled: sales_page <= 0,
    next_disabled: (sales_page + 1) * SALES_PAGE_SIZE >= sales_count,
  };
}
