// The administration slice: the reseller list, the record the review dialog was built from,
// the notification feed and the drawing number of the reseller list. Registered with the frame
// by install_admin. (The pending count on the sidebar's Resellers entry is the frame's:
// state.pending_partner_count.)
import type { NotificationRecord, Partner } from "../core/records";

export interface AdminState {
  partners: Partner[];
  notifications: NotificationRecord[];
  /** The record the open review dialog shows; its updated_at goes with a status change. */
  review_partner: Partner | null;
  /** Each drawing of the reseller list takes the next number; older chunks then stop. */
  partner_draw_seq: number;
}

export function create_admin_state(): AdminState {
  return { partners: [], notifications: [], review_partner: null, partner_draw_seq: 0 };
}

export const admin_state: AdminState = create_admin_state();

export function reset_admin_state(): void {
  Object.assign(admin_state, create_admin_state());
}

/** Sign-out forgets the lists another administrator must not see; the drawing number only grows. */
export function forget_admin_on_sign_out(): void {
  admin_state.partners = [];
  admin_state.notifications = [];
  admin_state.review_partner = null;
  admin_state.partner_draw_seq += 1;
}
