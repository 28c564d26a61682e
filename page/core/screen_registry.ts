// Which function draws each workspace screen and the account-status screen. Screens that are
// not built yet draw their placeholder; a screen module takes its place with register_screen.
import { account_status_placeholder, screen_placeholder } from "./screen_placeholders";
import type { ScreenName } from "./state";

export type ScreenRenderer = (content: HTMLElement) => void | Promise<void>;

const renderers = new Map<ScreenName, ScreenRenderer>();
let account_status_renderer: ScreenRenderer = account_status_placeholder;

export function register_screen(name: ScreenName, renderer: ScreenRenderer): void {
  renderers.set(name, renderer);
}

export function register_account_status(renderer: ScreenRenderer): void {
  account_status_renderer = renderer;
}

export function screen_renderer(name: ScreenName): ScreenRenderer {
  return renderers.get(name) ?? ((content) => screen_placeholder(name, content));
}

export function account_status_screen(): ScreenRenderer {
  return account_status_renderer;
}
