// reset_token_from(text): the password-reset token in a pasted link or a bare token, in lower
// case, or null when the text holds none.
const RESET_TOKEN = /^[0-9a-f]{64}$/i;
export const RESET_TOKEN_PARAMETER = "token";

export function is_reset_token(text: string): boolean {
  return RESET_TOKEN.test(text);
}

export function reset_token_from(pasted: string): string | null {
  const text = pasted.trim();
  if (is_reset_token(text)) return text.toLowerCase();
  let link: URL;
  try {
    link = new URL(text);
  } catch {
    return null;
  }
  const token = link.searchParams.get(RESET_TOKEN_PARAMETER) ?? "";
  return is_reset_token(token) ? token.toLowerCase() : null;
}
