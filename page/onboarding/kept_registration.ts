// The registration kept from sign-up: a new account carries its registration request in its user
// metadata, so that a sign-in after the e-mail confirmation can finish it.
//   REGISTRATION_METADATA_KEY  where sign-up keeps the request
//   resume_registration()      a session without a member: register the kept request once, or
//                              show the sign-up form prefilled from it
import { api_request } from "../core/api";
import type { MemberReply } from "../core/loading";
import type { RegistrationRequest } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { show_auth_screen } from "./show_auth_screen";
import { onboarding_state } from "./state";

export const REGISTRATION_METADATA_KEY = "reseller_registration";

function registration_in_metadata(): RegistrationRequest | null {
  const metadata: unknown = state.session?.user?.user_metadata;
  if (!metadata || typeof metadata !== "object") return null;
  const kept = (metadata as Record<string, unknown>)[REGISTRATION_METADATA_KEY];
  return kept && typeof kept === "object" ? (kept as RegistrationRequest) : null;
}

/** Submits the kept registration once; true when the service answered with the new member. */
async function register_kept_request(request: RegistrationRequest): Promise<boolean> {
  try {
    const reply = await api_request<MemberReply>(ROUTES.register.path, { method: "POST", body: request });
    if (!reply?.member) return false;
    state.member = reply.member;
    onboarding_state.pending_registration = null;
    return true;
  } catch {
    // The sign-up form, prefilled from the kept request, lets the user see and fix what failed.
    return false;
  }
}

export async function resume_registration(): Promise<boolean> {
  onboarding_state.pending_registration = onboarding_state.pending_registration ?? registration_in_metadata();
  const request = onboarding_state.pending_registration;
  if (request?.authorized === true && (await register_kept_request(request))) return true;
  show_auth_screen("signup");
  return false;
}
