// The workspace frame: sidebar, top bar and content area, drawn into #app.
import { format_long_date, language_control, localize } from "../i18n/index";
import { brand_block } from "./brand_block";
import { refresh_chrome } from "./chrome";
import { escape_html } from "../html/escape";
import { area_title, display_name, initials, role_line } from "./identity";
import { restart_approval_poll } from "./live";
import { navigate, render_screen } from "./navigation";
import { PRODUCT_NAME } from "../product/identity";
import { status_badge } from "./records";
import { is_screen_name, screen_label, visible_screens } from "./screens";
import { sign_out } from "./session";
import { state } from "./state";

function nav_html(): string {
  return visible_screens(state.member)
    .map((screen) => {
      const active = screen.name === state.current_screen ? " active" : "";
      const count =
        screen.name === "partners"
          ? `<b class="nav-count"${state.pending_partner_count > 0 ? "" : " hidden"}>${escape_html(state.pending_partner_count)}</b>`
          : "";
      return `<button type="button" class="${active.trim()}" data-nav="${screen.name}">` +
        `<i data-lucide="${screen.icon}"></i><span>${escape_html(screen.label())}</span>${count}</button>`;
    })
    .join("");
}

export function sidebar_html(): string {
  const member = state.member;
  return `<aside class="sidebar">${brand_block()}` +
    `<div class="nav-title">${escape_html(area_title(member))}</div>` +
    `<nav class="nav">${nav_html()}</nav>` +
    `<div class="sidebar-bottom"><div class="account"><div class="avatar">${escape_html(initials(member))}</div>` +
    `<div><strong>${escape_html(display_name(member))}</strong><small>${escape_html(role_line(member))}</small></div></div>` +
    `<button type="button" id="logout" class="btn ghost full"><i data-lucide="log-out"></i>` +
    `<span>${escape_html(localize("Déconnexion", "Sign out"))}</span></button></div></aside>`;
}

export function topbar_html(): string {
  return `<header class="topbar"><span class="trail">${PRODUCT_NAME}<span class="crumb-sep">/</span>` +
    `<strong id="crumb">${escape_html(screen_label(state.current_screen))}</strong></span>` +
    `<div class="row"><span class="date">${escape_html(format_long_date(new Date()))}</span>` +
    `${status_badge(state.member?.status)}${language_control()}</div></header>`;
}

export function workspace_html(): string {
  return `<div class="shell">${sidebar_html()}<main class="main">${topbar_html()}` +
    `<div class="content" id="content"></div></main></div>`;
}

export function render_workspace(): void {
  const app = document.getElementById("app");
  if (!app) return;
  app.innerHTML = workspace_html();
  const nav = app.querySelector(".nav");
  nav?.addEventListener("click", (event) => {
    const button = (event.target as Element | null)?.closest<HTMLElement>("[data-nav]");
    const target = button?.dataset["nav"];
    if (is_screen_name(target)) navigate(target);
  });
  document.getElementById("logout")?.addEventListener("click", () => void sign_out());
  render_screen();
  refresh_chrome();
  restart_approval_poll();
}
