import { beforeEach, describe, expect, it } from "vitest";
import { onboarding_state } from "../../../page/onboarding/state";
import { show_start_screen } from "../../../page/onboarding/start_screen";
import { mount_page } from "../core/support/page";

const TOKEN = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

beforeEach(() => mount_page());

describe("the screen the page starts on", () => {
  it.each([
    ["the e-mailed reset link", "reset", `http://127.0.0.1:54321/reset-password?token=${TOKEN}`],
    ["a reset link with the token in capitals", "reset", `https://calvora.example/reset-password?token=${TOKEN.toUpperCase()}&lang=fr`],
    ["the backend's page", "login", "http://127.0.0.1:54321/"],
    ["the shell's own start", "login", "calvora://app/index.html"],
    ["the reset address without a token", "login", "http://127.0.0.1:54321/reset-password"],
    ["the reset address with a short token", "login", `http://127.0.0.1:54321/reset-password?token=${TOKEN.slice(1)}`],
    ["a token at another address", "login", `http://127.0.0.1:54321/?token=${TOKEN}`],
  ])("%s opens the %s screen", (_name, screen, address) => {
    show_start_screen(new URL(address) as unknown as Location);
    expect(onboarding_state.auth_screen).toBe(screen);
    const link = document.querySelector<HTMLInputElement>('#reset input[name="reset_link"]');
    if (screen === "reset") expect(link?.value).toBe(address);
    else expect(document.querySelector("form#login")).not.toBeNull();
  });
});
