// Page-wide feedback: toasts in #toasts and error lines of forms.
import { translate_error, translate_text } from "../i18n/index";

export const TOAST_LIFETIME_MS = 6500;

export function show_toast(text: unknown, is_error = false, raw = false): void {
  const host = document.getElementById("toasts");
  if (!host) return;
  const toast = document.createElement("div");
  toast.className = is_error ? "toast bad" : "toast";
  const shown = raw ? String(text ?? "") : is_error ? translate_error(text) : translate_text(text);
  // textContent, never innerHTML: a toast may carry a service message or a typed value.
  toast.textContent = shown;
  host.appendChild(toast);
  setTimeout(() => toast.remove(), TOAST_LIFETIME_MS);
}

/** The message of a thrown value: an Error's message, a shell rejection's text, or the value as text. */
export function error_message(error: unknown): string {
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string") return message;
  }
  return error === null || error === undefined ? "" : String(error);
}

export function show_error(selector: string, error: unknown): void {
  const message = error_message(error);
  const target = document.querySelector(selector);
  if (target) target.textContent = translate_error(message);
  else show_toast(message, true);
}
