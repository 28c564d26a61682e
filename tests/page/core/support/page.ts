// Test support: the page skeleton of index.html, the features installed as main.ts installs them
// (the brand kit and the update check are installed by their own tests), a fresh state, English,
// and a fake backend client.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { SupabaseClient } from "@supabase/supabase-js";
import { vi } from "vitest";
import { set_current_language } from "../../../../page/i18n/index";
import { use_backend } from "../../../../page/core/backend";
import { reset_state } from "../../../../page/core/state";
import { install_admin } from "../../../../page/admin/install";
import { install_dashboard } from "../../../../page/dashboard/install";
import { install_onboarding } from "../../../../page/onboarding/install";
import { install_sales } from "../../../../page/sales/install";

const INDEX_HTML = readFileSync(resolve(import.meta.dirname, "../../../../page/index.html"), "utf8");
// Only the body: parsing the head would make happy-dom fetch the stylesheets.
const BODY = /<body>([\s\S]*)<\/body>/.exec(INDEX_HTML)?.[1] ?? "";

/** The body of the shipped index.html, so the tests run against the real skeleton. */
export function mount_page(language = "en"): void {
  document.body.innerHTML = BODY;
  document.documentElement.lang = "en";
  document.documentElement.removeAttribute("dir");
  localStorage.clear();
  install_onboarding();
  install_dashboard();
  install_sales();
  install_admin();
  reset_state();
  set_current_language(language);
}

export interface FakeBackend {
  client: SupabaseClient;
  sign_out: ReturnType<typeof vi.fn>;
  remove_channel: ReturnType<typeof vi.fn>;
  on_auth_state_change: ReturnType<typeof vi.fn>;
}

export function install_fake_backend(): FakeBackend {
  const sign_out = vi.fn(async () => ({ error: null }));
  const remove_channel = vi.fn(async () => "ok");
  const on_auth_state_change = vi.fn(() => ({ data: { subscription: { unsubscribe: () => {} } } }));
  const client = {
    auth: { signOut: sign_out, onAuthStateChange: on_auth_state_change },
    removeChannel: remove_channel,
  } as unknown as SupabaseClient;
  use_backend(client);
  return { client, sign_out, remove_channel, on_auth_state_change };
}

export function toast_texts(): { text: string; classes: string }[] {
  return Array.from(document.querySelectorAll("#toasts .toast")).map((toast) => ({
    text: toast.textContent ?? "",
    classes: toast.className,
  }));
}
