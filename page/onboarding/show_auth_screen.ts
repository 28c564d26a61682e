// show_auth_screen: draws one of the three auth screens in the auth layout, with the state
// effects that make any company lookup still in flight stale.
import { refresh_chrome } from "../core/chrome";
import type { AuthScreen } from "../core/signed_out";
import { state } from "../core/state";
import { auth_layout } from "./auth_layout";
import { bind_login_screen, login_screen_html } from "./login_screen";
import { bind_reset_screen, reset_screen_html } from "./reset_screen";
import { bind_signup_screen, signup_screen_html } from "./signup_screen";
import { onboarding_state } from "./state";

export interface AuthScreenView {
  html: () => string;
  bind: (root: ParentNode, open: (mode: AuthScreen) => void) => void;
}

// The sign-up and reset flows replace their stand-in views here when they are wired.
const VIEWS: Record<AuthScreen, AuthScreenView> = {
  login: { html: login_screen_html, bind: bind_login_screen },
  signup: { html: signup_screen_html, bind: bind_signup_screen },
  reset: { html: reset_screen_html, bind: bind_reset_screen },
};

export function register_auth_screen(mode: AuthScreen, view: AuthScreenView): void {
  VIEWS[mode] = view;
}

export function show_auth_screen(mode: AuthScreen = "login"): void {
  onboarding_state.auth_screen = mode;
  onboarding_state.lookup_seq += 1;
  state.form_dirty = false;
  if (mode === "signup") onboarding_state.lookup_result = null;
  const app = document.getElementById("app");
  if (!app) return;
  const view = VIEWS[mode];
  app.innerHTML = auth_layout(view.html(), mode === "signup");
  view.bind(app, show_auth_screen);
  refresh_chrome(app);
}
