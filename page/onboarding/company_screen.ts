// The "My company" screen (`company`): the company details used for invoices, with the account
// status, and their saving through PUT "/profile".
//   company_screen_html(member)   the screen's markup
//   render_company_screen(root)   draws it into the content area and wires the form
//   save_company_details(form)    the submission
import { GENERIC_ERROR_MESSAGE, localize } from "../i18n/index";
import { api_request } from "../core/api";
import { escape_html } from "../html/escape";
import type { MemberReply } from "../core/loading";
import { page_header } from "../core/page_header";
import { status_badge, type Member } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { show_error, show_toast } from "../core/toasts";
import { render_workspace } from "../core/workspace";
import { collect_company_details, company_details_html } from "./company_details";
import { while_submitting } from "./form_busy";

export const COMPANY_FORM_ID = "company-form";
export const PROFILE_ERROR_SELECTOR = "#profile-error";

export function company_screen_html(member: Member | null): string {
  const profile = member?.profile ?? null;
  return page_header(
      localize("Mon entreprise", "My company"),
      localize("Les informations utilisées pour vos factures et votre partenariat.", "The details used for your invoices and partnership."),
    ) +
    `<form id="${COMPANY_FORM_ID}" class="panel company-form stack" data-screen="company">` +
    `<div class="panel-head company-head"><h2>${escape_html(profile?.legal_name)}</h2>` +
    `<div class="company-status"><small>${escape_html(localize("État de votre compte", "Account status"))}</small>` +
    `${status_badge(member?.status)}</div></div>` +
    company_details_html(profile) +
    `<div class="notice amber"><i data-lucide="shield-check"></i><span>${escape_html(localize(
      "Une modification de l’identité, de l’adresse ou des identifiants de l’entreprise entraîne une nouvelle validation Calvora. Les factures déjà émises conservent leurs informations d’origine.",
      "Changing company identity, address or registration details requires a new Calvora review. Issued invoices retain their original details.",
    ))}</span></div>` +
    `<div class="error" id="profile-error" role="alert"></div>` +
    `<div class="row form-actions"><button type="submit" class="btn">` +
    `<span>${escape_html(localize("Enregistrer les informations", "Save company details"))}</span></button></div>` +
    `</form>`;
}

export async function save_company_details(form: HTMLFormElement): Promise<void> {
  await while_submitting(form, async () => {
    try {
      const reply = await api_request<MemberReply>(ROUTES.profile.path, {
        method: "PUT",
        body: { profile: collect_company_details(form) },
      });
      if (!reply?.member) throw new Error(GENERIC_ERROR_MESSAGE);
      state.member = reply.member;
      state.form_dirty = false;
      // The whole frame: the top bar's badge and the sidebar's name follow the saved details.
      render_workspace();
      show_toast(localize("Informations enregistrées.", "Company details saved."));
    } catch (error) {
      show_error(PROFILE_ERROR_SELECTOR, error);
    }
  });
}

export function render_company_screen(content: HTMLElement): void {
  content.innerHTML = company_screen_html(state.member);
  const form = content.querySelector<HTMLFormElement>(`#${COMPANY_FORM_ID}`);
  if (!form) return;
  form.addEventListener("input", () => {
    state.form_dirty = true;
  });
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    void save_company_details(form);
  });
}
