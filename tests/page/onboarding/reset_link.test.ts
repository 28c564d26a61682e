import { describe, expect, it } from "vitest";
import { reset_token_from } from "../../../page/onboarding/reset_link";

const TOKEN = "0123456789abcdef".repeat(4);
const UPPER = TOKEN.toUpperCase();

describe("reset_token_from", () => {
  it.each([
    ["a bare token", TOKEN, TOKEN],
    ["a bare token in capitals, with spaces around", `  ${UPPER}\n`, TOKEN],
    ["a pasted link", `http://127.0.0.1:54321/functions/v1/password-reset?token=${TOKEN}`, TOKEN],
    ["a link with a capitalised token and other parameters", `https://calvora.com/reset?lang=fr&token=${UPPER}#x`, TOKEN],
    ["a link whose token has 63 digits", `https://calvora.com/reset?token=${TOKEN.slice(1)}`, null],
    ["a link whose token has 65 digits", `https://calvora.com/reset?token=${TOKEN}0`, null],
    ["a link without token", "https://calvora.com/reset?code=1", null],
    ["a token of 63 digits", TOKEN.slice(1), null],
    ["a token with a letter outside hexadecimal", `g${TOKEN.slice(1)}`, null],
    ["text that is not a link", `token=${TOKEN}`, null],
    ["nothing", "", null],
  ])("%s", (_case, pasted, token) => {
    expect(reset_token_from(pasted)).toBe(token);
  });
});
