import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  on_window_focus, restart_approval_poll, set_approval_tick, set_refresh_sales, stop_approval_poll,
} from "../../../page/core/live";
import { state } from "../../../page/core/state";
import { mount_page } from "./support/page";

beforeEach(() => {
  mount_page();
  vi.useFakeTimers();
});
afterEach(() => {
  stop_approval_poll();
  set_approval_tick(() => {});
  set_refresh_sales(() => {});
  vi.useRealTimers();
});

describe("focus refresh", () => {
  it.each([
    [0, 1_700_000_000_000, true],
    [100_000, 120_000, false],
    [100_000, 130_000, false],
    [100_000, 131_000, true],
  ])("last refresh at %i, focus at %i: refreshes %s", (last, now, refreshes) => {
    const refresh = vi.fn();
    set_refresh_sales(refresh);
    state.last_sales_refresh = last;
    on_window_focus(now);
    expect(refresh).toHaveBeenCalledTimes(refreshes ? 1 : 0);
  });
});

describe("approval poll", () => {
  it.each([
    ["reseller", "pending", true],
    ["reseller", "active", false],
    ["reseller", "suspended", false],
    ["admin", "pending", false],
  ])("a %s with status %s is polled: %s", (role, status, polled) => {
    const tick = vi.fn();
    set_approval_tick(tick);
    state.member = { user_id: "u1", role, status };
    restart_approval_poll();
    vi.advanceTimersByTime(60_000 * 2);
    expect(tick).toHaveBeenCalledTimes(polled ? 2 : 0);
  });

  it("ticks once a minute, and stops by itself once the member is no longer pending", () => {
    const tick = vi.fn();
    set_approval_tick(tick);
    state.member = { user_id: "u1", role: "reseller", status: "pending" };
    restart_approval_poll();
    vi.advanceTimersByTime(59_999);
    expect(tick).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(tick).toHaveBeenCalledTimes(1);
    state.member = null;
    vi.advanceTimersByTime(60_000);
    expect(tick).toHaveBeenCalledTimes(1);
    expect(state.approval_poll).toBeNull();
  });

  it("keeps one poll when restarted", () => {
    const tick = vi.fn();
    set_approval_tick(tick);
    state.member = { user_id: "u1", role: "reseller", status: "pending" };
    restart_approval_poll();
    restart_approval_poll();
    vi.advanceTimersByTime(60_000);
    expect(tick).toHaveBeenCalledTimes(1);
  });
});
