// The live-update channel and the pending-approval poll, as far as the frame and sign-out
// drive them: removal of the channel and the (re)start and stop of the poll.
import { backend } from "./backend";
import { is_admin } from "./screens";
import { state } from "./state";

export const APPROVAL_POLL_PERIOD_MS = 60_000;

// The client hands back a channel of the same name while an earlier one is still leaving, so a
// new set waits for the removal; the generation tells a start that a later removal overtook it.
let channel_removal: Promise<unknown> = Promise.resolve();
let channel_generation = 0;

export function remove_live_channel(): void {
  channel_generation += 1;
  const channel = state.live_channel;
  state.live_channel = null;
  if (channel) channel_removal = backend().removeChannel(channel).catch(() => "error");
}

/** Settles once the last removed channel has left the client. */
export function live_channel_removed(): Promise<unknown> {
  return channel_removal;
}

export function live_channel_generation(): number {
  return channel_generation;
}

export function stop_approval_poll(): void {
  if (state.approval_poll !== null) clearInterval(state.approval_poll);
  state.approval_poll = null;
}

function awaiting_approval(): boolean {
  const member = state.member;
  return member !== null && !is_admin(member) && member.status === "pending";
}

// The tick that asks the service for the member's new status is installed with the request
// client; until then the poll only runs its clock.
let approval_tick: () => void | Promise<void> = () => {};

export function set_approval_tick(tick: () => void | Promise<void>): void {
  approval_tick = tick;
}

export function restart_approval_poll(): void {
  stop_approval_poll();
  if (!awaiting_approval()) return;
  state.approval_poll = setInterval(() => {
    if (!awaiting_approval()) {
      stop_approval_poll();
      return;
    }
    void approval_tick();
  }, APPROVAL_POLL_PERIOD_MS);
}

// Background refresh of the sales page: on focus after a quiet spell, and on a slow timer.
export const FOCUS_REFRESH_THRESHOLD_MS = 30_000;
export const SALES_REFRESH_PERIOD_MS = 120_000;

// The refresh itself (reload, payment notices, redraw) is installed with the sales loading.
let refresh_sales: () => void | Promise<void> = () => {};

export function set_refresh_sales(refresh: () => void | Promise<void>): void {
  refresh_sales = refresh;
}

export function on_window_focus(now: number = Date.now()): void {
  if (now - state.last_sales_refresh > FOCUS_REFRESH_THRESHOLD_MS) void refresh_sales();
}

export function start_sales_refresh_timer(): ReturnType<typeof setInterval> {
  return setInterval(() => {
    if (document.visibilityState === "visible") void refresh_sales();
  }, SALES_REFRESH_PERIOD_MS);
}
