// The onboarding slice: which signed-out screen is shown, the registration kept from sign-up and
// the company lookup's bookkeeping. Registered with the frame by install_onboarding.
import type { CompanyLookupResult, RegistrationRequest } from "../core/records";
import type { AuthScreen } from "../core/signed_out";
import type { TimerHandle } from "../core/state";

export interface OnboardingState {
  auth_screen: AuthScreen;
  /** The registration request of a new account, kept until the service has registered it. */
  pending_registration: RegistrationRequest | null;
  lookup_result: CompanyLookupResult | null;
  /** Only the answer to the latest lookup is used; the number only ever grows. */
  lookup_seq: number;
  /** The pause after the last keystroke of the company number. */
  debounce_timer: TimerHandle | null;
}

export function create_onboarding_state(): OnboardingState {
  return {
    auth_screen: "login",
    pending_registration: null,
    lookup_result: null,
    lookup_seq: 0,
    debounce_timer: null,
  };
}

export const onboarding_state: OnboardingState = create_onboarding_state();

function cancel_lookup_pause(): void {
  if (onboarding_state.debounce_timer !== null) clearTimeout(onboarding_state.debounce_timer);
  onboarding_state.debounce_timer = null;
}

export function reset_onboarding_state(): void {
  Object.assign(onboarding_state, create_onboarding_state());
}

/** Sign-out forgets the kept registration and any lookup; a lookup still in flight goes stale. */
export function forget_onboarding_on_sign_out(): void {
  cancel_lookup_pause();
  onboarding_state.pending_registration = null;
  onboarding_state.lookup_result = null;
  onboarding_state.lookup_seq += 1;
}
