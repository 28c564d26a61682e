// Upload proof: the receipt chosen in the file input or dropped on the zone goes to POST
// "/proof" once the page has checked its type and size. Each upload is numbered; only the
// latest one can become the form's receipt.
import { localize } from "../i18n/index";
import { api_request } from "../core/api";
import type { ProofRecord } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { show_error } from "../core/toasts";
import { activation_form, untick_declaration, update_activate_button } from "./activation_form";
import { receipt_acceptable, size_in_kb } from "./receipt";
import { sales_state } from "./state";

export const ACTIVATION_ERROR_SELECTOR = "#activation-error";

interface ProofReply {
  proof?: ProofRecord;
}

function file_status(): HTMLElement | null {
  return document.getElementById("file-status");
}

export async function upload_proof(file: File | null): Promise<void> {
  if (!file || !activation_form() || state.activation_in_progress) return;
  sales_state.proof_seq += 1;
  const seq = sales_state.proof_seq;
  sales_state.uploaded_proof = null;
  untick_declaration();
  update_activate_button();

  if (!receipt_acceptable(file)) {
    show_error(ACTIVATION_ERROR_SELECTOR, localize("Choisissez un PDF, PNG ou JPG de 10 Mo maximum.", "Choose a PDF, PNG or JPG up to 10 MB."));
    return;
  }
  const status = file_status();
  if (status) status.textContent = localize("Envoi sécurisé du justificatif…", "Uploading receipt securely…");

  const body = new FormData();
  body.append("file", file, file.name);
  try {
    const reply = await api_request<ProofReply>(ROUTES.proof.path, { method: "POST", body });
    const line = file_status();
    if (seq !== sales_state.proof_seq || !line) return;
    sales_state.uploaded_proof = reply.proof ?? null;
    line.textContent = `${localize("Justificatif reçu", "Receipt uploaded")} · ${file.name} · ${size_in_kb(file.size)} KB`;
    const error = document.querySelector(ACTIVATION_ERROR_SELECTOR);
    if (error) error.textContent = "";
  } catch (error) {
    if (seq !== sales_state.proof_seq) return;
    const line = file_status();
    if (line) line.textContent = "";
    show_error(ACTIVATION_ERROR_SELECTOR, error);
  } finally {
    update_activate_button();
  }
}

/** A dropped file counts only while no activation runs. */
export function on_receipt_dropped(file: File | null): void {
  if (state.activation_in_progress) return;
  void upload_proof(file);
}
