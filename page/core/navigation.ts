// Moving between workspace screens: render_screen with its access rules, navigate with its
// guards, and bind_go_links for in-screen links.
import { localize } from "../i18n/index";
import { refresh_chrome } from "./chrome";
import type { Member } from "./records";
import { account_status_screen, screen_renderer } from "./screen_registry";
import { is_admin, is_screen_name, screen_label } from "./screens";
import { state, type ScreenName } from "./state";

/** Whether a member may see the screen itself rather than the account-status screen. */
export function screen_open_to(member: Member | null, screen: ScreenName): boolean {
  if (is_admin(member)) return true;
  const status = member?.status;
  if (status === "active") return true;
  // My company stays open to fix what the review asks for; the software opens while waiting.
  return screen === "company" || (screen === "software" && status === "pending");
}

export function render_screen(): void {
  const content = document.getElementById("content");
  if (!content) return;
  if (!screen_open_to(state.member, state.current_screen)) {
    void account_status_screen()(content);
    bind_go_links(content);
    refresh_chrome(content);
    return;
  }
  void screen_renderer(state.current_screen)(content);
  refresh_chrome(content);
}

export function navigate(screen: ScreenName): void {
  if (state.activation_in_progress) return;
  if (state.form_dirty && screen !== state.current_screen) {
    const leave = window.confirm(localize("Quitter ce formulaire sans enregistrer ?", "Leave this form without saving?"));
    if (!leave) return;
  }
  state.form_dirty = false;
  state.current_screen = screen;
  for (const button of Array.from(document.querySelectorAll<HTMLElement>("[data-nav]"))) {
    button.classList.toggle("active", button.dataset["nav"] === screen);
  }
  const crumb = document.getElementById("crumb");
  if (crumb) crumb.textContent = screen_label(screen);
  render_screen();
}

/** Assigned, not added, so that binding the same region twice still navigates once per click. */
export function bind_go_links(root: ParentNode = document): void {
  for (const link of Array.from(root.querySelectorAll<HTMLElement>("[data-go]"))) {
    link.onclick = (event) => {
      event.preventDefault();
      const target = link.dataset["go"];
      if (is_screen_name(target)) navigate(target);
    };
  }
}
