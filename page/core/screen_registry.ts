// Which function draws each workspace screen and the account-status screen. Every feature
// registers its screens at install; the frame itself draws only a bare region for a screen that
// no feature registered (a page built without that feature), so its access rules still hold.
import { escape_html } from "../html/escape";
import { localize } from "../i18n/index";
import { page_header } from "./page_header";
import { screen_label } from "./screens";
import { state, type ScreenName } from "./state";

export type ScreenRenderer = (content: HTMLElement) => void | Promise<void>;

function bare_screen(name: ScreenName, content: HTMLElement): void {
  content.innerHTML = page_header(screen_label(name), "") + `<div class="panel" data-screen="${escape_html(name)}"></div>`;
}

// Until onboarding registers the real account-status screen.
function bare_account_status(content: HTMLElement): void {
  content.innerHTML =
    `<div class="panel account-status" data-screen="account-status">` +
    `<span class="eyebrow">${escape_html(state.member?.profile?.legal_name)}</span>` +
    `<div class="row"><button type="button" class="btn" data-go="company">${escape_html(localize("Voir mon entreprise", "View my company"))}</button></div>` +
    `</div>`;
}

const renderers = new Map<ScreenName, ScreenRenderer>();
let account_status_renderer: ScreenRenderer = bare_account_status;

export function register_screen(name: ScreenName, renderer: ScreenRenderer): void {
  renderers.set(name, renderer);
}

export function register_account_status(renderer: ScreenRenderer): void {
  account_status_renderer = renderer;
}

export function screen_renderer(name: ScreenName): ScreenRenderer {
  return renderers.get(name) ?? ((content) => bare_screen(name, content));
}

export function account_status_screen(): ScreenRenderer {
  return account_status_renderer;
}
