// The update screen: replaces the whole of #app while the installer downloads.
import { fill, localize } from "../i18n/index";
import { symbol_data_url } from "../product/symbol";
import { escape_html } from "../html/escape";

export const MIN_PROGRESS_PERCENT = 3;
const MAX_PROGRESS_PERCENT = 100;

export function show_update_screen(version: string): void {
  const app = document.getElementById("app");
  if (!app) return;
  const installing = fill(localize(
    "La version {version} s’installe. L’application redémarre toute seule.",
    "Version {version} is being installed. The app will restart by itself.",
  ), { version });
  app.innerHTML =
    `<div class="update-screen"><img src="${symbol_data_url()}" alt="Calvora">` +
    `<h1>${escape_html(localize("Mise à jour de Calvora Reseller…", "Updating Calvora Reseller…"))}</h1>` +
    `<p>${escape_html(installing)}</p>` +
    `<div class="meter"><span id="update-bar" style="width: ${MIN_PROGRESS_PERCENT}%"></span></div>` +
    `<small>${escape_html(localize("Téléchargement de la mise à jour…", "Downloading the update…"))}</small></div>`;
}

/** round(received ÷ size × 100) kept between 3 and 100; 3 while the size is unknown (0). */
export function progress_percent(received: number, size: number): number {
  if (size === 0) return MIN_PROGRESS_PERCENT;
  const percent = Math.round((received / size) * 100);
  return Math.min(MAX_PROGRESS_PERCENT, Math.max(MIN_PROGRESS_PERCENT, percent));
}

export function show_update_progress(received: number, size: number): void {
  const bar = document.getElementById("update-bar");
  if (bar) bar.style.width = `${progress_percent(received, size)}%`;
}
