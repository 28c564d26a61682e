// The product download: a signed link from the service, opened in the browser (through the
// shell's open_external inside the shell). One request at a time.
import { localize } from "../i18n/index";
import { api_request } from "../core/api";
import { open_in_browser } from "../core/bridge";
import { ROUTES } from "../core/routes";
import { error_message, show_toast } from "../core/toasts";
import { dashboard_state } from "./state";

interface DownloadReply {
  url?: unknown;
}

export async function open_product_download(button: HTMLButtonElement | null): Promise<void> {
  if (dashboard_state.download_in_flight) return;
  dashboard_state.download_in_flight = true;
  if (button) button.disabled = true;
  try {
    const reply = await api_request<DownloadReply>(ROUTES.calvora_download.path);
    if (typeof reply.url !== "string" || reply.url === "") throw new Error("No download link.");
    await open_in_browser(reply.url);
    show_toast(localize("Le téléchargement de Calvora s’ouvre dans votre navigateur.", "The Calvora download is opening in your browser."));
  } catch (error) {
    show_toast(error_message(error), true);
  } finally {
    dashboard_state.download_in_flight = false;
    if (button) button.disabled = false;
  }
}
