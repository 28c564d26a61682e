// The sales slice: the activation form's bookkeeping and the sale shown in the dialog.
// Registered with the frame by install_sales. (The sales list itself is workspace data that
// load_workspace reads into the frame's slice; activation_in_progress is a frame guard.)
import type { ProofRecord, QuoteRecord } from "../core/records";
import type { TimerHandle } from "../core/state";

export interface SalesState {
  /** Only the answer to the latest quote request is used; the number only ever grows. */
  quote_seq: number;
  /** Only the latest receipt upload counts; the number only ever grows. */
  proof_seq: number;
  current_quote: QuoteRecord | null;
  uploaded_proof: ProofRecord | null;
  /** The sale identifier drawn once for the activation form. */
  activation_id: string | null;
  /** The pause after the last change of the activation form before the quote is asked. */
  debounce_timer: TimerHandle | null;
  /** The sale shown in the dialog; forgotten when the dialog closes. */
  open_sale_id: string | null;
}

export function create_sales_state(): SalesState {
  return {
    quote_seq: 0,
    proof_seq: 0,
    current_quote: null,
    uploaded_proof: null,
    activation_id: null,
    debounce_timer: null,
    open_sale_id: null,
  };
}

export const sales_state: SalesState = create_sales_state();

export function reset_sales_state(): void {
  Object.assign(sales_state, create_sales_state());
}

/** Sign-out forgets the form and the dialog's sale; replies still in flight go stale. */
export function forget_sales_on_sign_out(): void {
  if (sales_state.debounce_timer !== null) clearTimeout(sales_state.debounce_timer);
  sales_state.debounce_timer = null;
  sales_state.quote_seq += 1;
  sales_state.proof_seq += 1;
  sales_state.current_quote = null;
  sales_state.uploaded_proof = null;
  sales_state.activation_id = null;
  sales_state.open_sale_id = null;
}
