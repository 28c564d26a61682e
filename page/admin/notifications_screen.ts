// The notifications feed (screen "notifications"): registrations, company changes and
// activations recorded by the service, with the retry of the e-mails still waiting.
import { format_date_time, keep_ltr, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { refresh_chrome } from "../core/chrome";
import { page_header } from "../core/page_header";
import type { Catalog, NotificationRecord } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { error_message, show_error, show_toast } from "../core/toasts";
import { admin_state } from "./state";

interface NotificationsReply {
  notifications?: NotificationRecord[];
  pending_emails?: unknown[];
}

const TITLE = (): string => localize("Notifications Calvora", "Calvora notifications");

export function notification_icon(kind: unknown): string {
  return kind === "activation" ? "key-round" : "building-2";
}

export function notification_kind_label(kind: unknown): string {
  if (kind === "activation") return localize("Licence activée", "Licence activated");
  if (kind === "registration") return localize("Nouvelle inscription", "New registration");
  return localize("Entreprise modifiée", "Company updated");
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The bold line and the small line of one record. */
export function notification_lines(record: Partial<NotificationRecord>, catalog: Catalog | undefined): [string, string] {
  const payload = record.payload ?? {};
  const plan_code = text(payload.plan);
  const plan = plan_code !== "" && catalog && Object.hasOwn(catalog, plan_code) ? text(catalog[plan_code]?.name) : "";
  return [
    `${text(payload.company)} · ${notification_kind_label(record.kind)}`,
    [keep_ltr(text(payload.email)), keep_ltr(text(payload.invoice)), plan].join(" "),
  ];
}

export function notification_html(record: Partial<NotificationRecord>): string {
  const [title, line] = notification_lines(record, state.catalog);
  return `<div class="notification"><i data-lucide="${notification_icon(record.kind)}"></i>` +
    `<div><strong>${escape_html(title)}</strong><small>${escape_html(line)}</small>` +
    `<time>${escape_html(format_date_time(record.created_at))}</time></div></div>`;
}

export function feed_html(records: readonly Partial<NotificationRecord>[]): string {
  if (records.length === 0) {
    return `<section class="panel"><div class="empty"><i data-lucide="bell"></i><h3>${escape_html(localize("Aucune notification", "No notifications yet"))}</h3></div></section>`;
  }
  return `<section class="panel feed">${records.map(notification_html).join("")}</section>`;
}

export async function show_notifications(content: HTMLElement | null = document.getElementById("content")): Promise<void> {
  if (!content) return;
  const loading_subtitle = localize("Événements enregistrés lors des inscriptions et activations.", "Events recorded when resellers register or activate licences.");
  if (state.current_screen === "notifications") {
    content.innerHTML = `<div data-screen="notifications">${page_header(TITLE(), loading_subtitle)}` +
      `<div class="loading">${escape_html(localize("Chargement…", "Loading…"))}</div></div>`;
  }
  let reply: NotificationsReply;
  try {
    reply = await api_request<NotificationsReply>(ROUTES.notifications.path);
  } catch (error) {
    if (state.current_screen === "notifications") show_error("#content", error);
    return;
  }
  admin_state.notifications = Array.isArray(reply.notifications) ? reply.notifications : [];
  if (state.current_screen !== "notifications") return;
  const waiting = Array.isArray(reply.pending_emails) ? reply.pending_emails.length : 0;
  const retry =
    `<button type="button" class="btn secondary" id="retry-mails"><i data-lucide="refresh-cw"></i>` +
    `<span>${escape_html(`${localize("Réexpédier les e-mails en attente", "Retry pending emails")} (${waiting})`)}</span></button>`;
  content.innerHTML = `<div data-screen="notifications">` + page_header(
    TITLE(),
    localize("Les activations arrivent en direct lorsque cet espace est connecté.", "Activations arrive live while this workspace is connected."),
    retry,
  ) + feed_html(admin_state.notifications) + `</div>`;
  const button = content.querySelector<HTMLButtonElement>("#retry-mails");
  if (button) button.onclick = () => void retry_pending_emails(button);
  refresh_chrome(content);
}

export async function retry_pending_emails(button: HTMLButtonElement): Promise<void> {
  button.disabled = true;
  try {
    await api_request(ROUTES.notifications_retry.path, { method: "POST" });
  } catch (error) {
    show_toast(error_message(error), true);
    button.disabled = false;
    return;
  }
  await show_notifications();
}
