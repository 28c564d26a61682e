// The administration slice: the reseller list and the notification feed. Registered with the
// frame by install_admin. (The pending count on the sidebar's Resellers entry is the frame's:
// state.pending_partner_count.)
import type { NotificationRecord, Partner } from "../core/records";

export interface AdminState {
  partners: Partner[];
  notifications: NotificationRecord[];
}

export function create_admin_state(): AdminState {
  return { partners: [], notifications: [] };
}

export const admin_state: AdminState = create_admin_state();

export function reset_admin_state(): void {
  Object.assign(admin_state, create_admin_state());
}

/** Sign-out forgets the lists another administrator must not see. */
export function forget_admin_on_sign_out(): void {
  reset_admin_state();
}
