// The Resellers screen (screen "partners"): the companies the service returns, one row each,
// with a Review button that opens the review dialog. The first screenful is drawn from the first
// records of the reply as they arrive, before the rest is read; the rows further down are drawn
// a chunk at a time as they scroll near the view (every row stays reachable by scrolling);
// without an intersection observer the chunks follow one another frame by frame.
import { keep_ltr, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { refresh_chrome } from "../core/chrome";
import { page_header } from "../core/page_header";
import { status_badge, tax_mode_label, type Partner } from "../core/records";
import { state } from "../core/state";
import { show_error } from "../core/toasts";
import { store_partners, type PartnersReply } from "./partner_badge";
import { load_partner_list } from "./partner_list";
import type { PartnerListReader } from "./partner_list_reader";
import { open_partner_review } from "./review_dialog";
import { admin_state } from "./state";

/** Rows drawn with the table, then per chunk. */
export const FIRST_CHUNK_ROWS = 80;
export const CHUNK_ROWS = 200;
/** How far below the view the next chunk is drawn, so scrolling never meets the list's end. */
export const LOOKAHEAD_MARGIN = "0px 0px 150% 0px";

function head_html(): string {
  return page_header(
    localize("Revendeurs", "Resellers"),
    localize("Vérifiez les entreprises et ouvrez leurs droits d’activation.", "Review companies and enable their activation rights."),
  );
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function partner_row_html(partner: Partner): string {
  const profile = partner.profile ?? {};
  const business_id = text(profile.tax_number) || text(profile.company_number);
  const regime = partner.status === "active" && partner.tax_mode
    ? `<small class="tax-regime">${escape_html(tax_mode_label(partner.tax_mode))}</small>`
    : "";
  return `<tr><td><strong>${escape_html(profile.legal_name)}</strong><small>${escape_html(keep_ltr(profile.email ?? ""))}</small></td>` +
    `<td>${escape_html(business_id)}</td><td>${escape_html(profile.country)}</td>` +
    `<td>${status_badge(partner.status)}${regime}</td>` +
    `<td><button type="button" class="btn secondary small" data-review="${escape_html(partner.user_id)}">${escape_html(localize("Examiner", "Review"))}</button></td></tr>`;
}

function table_html(): string {
  return `<section class="panel"><div class="table-wrap partners-table"><table><thead><tr>` +
    `<th>${escape_html(localize("Entreprise", "Company"))}</th><th>${escape_html(localize("Identifiant", "Business ID"))}</th>` +
    `<th>${escape_html(localize("Pays", "Country"))}</th><th>${escape_html(localize("Statut", "Status"))}</th><th></th>` +
    `</tr></thead><tbody></tbody></table></div></section>`;
}

const next_frame = (run: () => void): void => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => run());
  else setTimeout(run, 0);
};

function rows_html(partners: readonly Partner[], from: number, to: number): string {
  let html = "";
  for (let index = from; index < to; index += 1) html += partner_row_html(partners[index] as Partner);
  return html;
}

function append_rows(body: HTMLElement, html: string): void {
  // Parsed in a table body of its own so the rows keep their table context, then moved.
  const scratch = document.createElement("tbody");
  scratch.innerHTML = html;
  body.append(...Array.from(scratch.children));
}

/**
 * Draws the rows into body: the first chunk at once (unless the first `drawn` rows of this list
 * are in already), each next one when the last row drawn comes near the view (or on the next
 * frame without an observer). A later drawing of the list, or another screen, stops this one.
 * Settles when the last row is in, or when stopped.
 */
export function draw_partner_rows(body: HTMLElement, partners: readonly Partner[], drawn = 0): Promise<void> {
  const draw = ++admin_state.partner_draw_seq;
  let next = Math.min(partners.length, Math.max(drawn, FIRST_CHUNK_ROWS));
  if (drawn > 0 && body.children.length === drawn) append_rows(body, rows_html(partners, drawn, next));
  else body.innerHTML = rows_html(partners, 0, next);
  return new Promise((resolve) => {
    const stopped = (): boolean => draw !== admin_state.partner_draw_seq || !body.isConnected;
    const more = (): boolean => {
      if (stopped() || next >= partners.length) return false;
      const end = Math.min(partners.length, next + CHUNK_ROWS);
      append_rows(body, rows_html(partners, next, end));
      next = end;
      return next < partners.length;
    };
    if (next >= partners.length) {
      resolve();
      return;
    }
    if (typeof IntersectionObserver !== "function") {
      const step = (): void => (more() ? next_frame(step) : resolve());
      next_frame(step);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (stopped()) {
        observer.disconnect();
        resolve();
        return;
      }
      if (!entries.some((entry) => entry.isIntersecting)) return;
      observer.disconnect();
      if (!more()) {
        resolve();
        return;
      }
      observer.observe(body.lastElementChild as Element);
    }, { rootMargin: LOOKAHEAD_MARGIN });
    observer.observe(body.lastElementChild as Element);
  });
}

/**
 * The list being read, while its first rows are on screen already: a press on Review then waits
 * for it, so that the dialog is built from the list just loaded and not from the one before.
 */
let list_read: Promise<unknown> | null = null;

function bind_review_buttons(content: HTMLElement): void {
  const body = content.querySelector<HTMLElement>(".partners-table tbody");
  if (!body) return;
  // One listener for the whole table, whatever the number of rows drawn so far.
  body.onclick = (event) => {
    const button = (event.target as Element | null)?.closest<HTMLElement>("[data-review]");
    const id = button?.dataset["review"];
    if (id === undefined) return;
    if (list_read) void list_read.then(() => open_partner_review(id), () => {});
    else open_partner_review(id);
  };
}

/** The header and the empty table; its body, where the rows go. */
function draw_table(content: HTMLElement): HTMLElement | null {
  content.innerHTML = `<div data-screen="partners">${head_html()}${table_html()}</div>`;
  bind_review_buttons(content);
  refresh_chrome(content);
  return content.querySelector<HTMLElement>(".partners-table tbody");
}

/** Settles once the rows drawn so far have been on screen. */
const painted = (): Promise<void> => new Promise((resolve) => next_frame(() => setTimeout(resolve, 0)));

export async function show_partners(content: HTMLElement | null = document.getElementById("content")): Promise<void> {
  if (!content) return;
  if (state.current_screen === "partners") {
    content.innerHTML = `<div data-screen="partners">${head_html()}<div class="loading">${escape_html(localize("Chargement…", "Loading…"))}</div></div>`;
  }
  let body: HTMLElement | null = null;
  let drawn = 0;
  // The first screenful as soon as its records are in; the rest of the list is read after.
  const draw_head = async (reader: PartnerListReader): Promise<void> => {
    if (drawn > 0 || reader.partners.length < FIRST_CHUNK_ROWS || !reader.streaming || state.current_screen !== "partners") return;
    body = draw_table(content);
    if (!body) return;
    body.innerHTML = rows_html(reader.partners, 0, FIRST_CHUNK_ROWS);
    drawn = FIRST_CHUNK_ROWS;
    await painted();
  };
  const loading = load_partner_list(draw_head);
  list_read = loading;
  try {
    const { reply, streamed } = await loading;
    if (!streamed) drawn = 0;
    store_partners(reply);
  } catch (error) {
    if (state.current_screen === "partners") show_error("#content", error);
    return;
  } finally {
    if (list_read === loading) list_read = null;
  }
  if (state.current_screen !== "partners") return;
  // Drawn again when something else took the screen meanwhile, or the reply was read whole.
  const table_body = body as HTMLElement | null;
  if (drawn === 0 || !table_body?.isConnected || table_body.children.length !== drawn) {
    body = draw_table(content);
    drawn = 0;
  }
  // Not awaited: the rows further down are drawn as the list scrolls.
  if (body) void draw_partner_rows(body, admin_state.partners, drawn);
}
