// The signed-out view: what the page shows without a workspace (sign-in, sign-up, password
// reset). The frame asks for it at boot, at sign-out, when the session ends and when a session
// has no member; the onboarding feature registers the real view from its install.
export type AuthScreen = "login" | "signup" | "reset";

export interface SignedOutView {
  /** Draws the screen the page opens on, at the end of the boot. */
  start(): void;
  /** Draws one of the signed-out screens. */
  show(mode: AuthScreen): void;
  /** Draws the signed-out screen shown now again, in the current language. */
  redraw(): void;
  /**
   * A session without a member: completes the registration kept from sign-up, or shows the
   * sign-up form. True when the service answered with the new member (state.member is set).
   */
  resume_registration(): Promise<boolean>;
}

// Until a view is registered the frame draws nothing signed out.
const NO_VIEW: SignedOutView = {
  start: () => {},
  show: () => {},
  redraw: () => {},
  resume_registration: async () => false,
};

let view: SignedOutView = NO_VIEW;

export function register_signed_out_view(registered: SignedOutView | null): void {
  view = registered ?? NO_VIEW;
}

export function start_signed_out(): void {
  view.start();
}

export function show_signed_out(mode: AuthScreen = "login"): void {
  view.show(mode);
}

export function redraw_signed_out(): void {
  view.redraw();
}

export function resume_registration(): Promise<boolean> {
  return view.resume_registration();
}
