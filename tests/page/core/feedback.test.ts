import { beforeEach, describe, expect, it, vi } from "vitest";
import { modal, on_dialog_click, on_dialog_close } from "../../../page/core/dialog";
import { leave_page_guard } from "../../../page/core/guard";
import { update_offline_banner, set_activation_button_hook } from "../../../page/core/offline";
import { state } from "../../../page/core/state";
import { mount_page } from "./support/page";
import { sales_state } from "../../../page/sales/state";

beforeEach(() => mount_page());

describe("leave-page guard", () => {
  it.each([
    [false, false, false],
    [true, false, true],
    [false, true, true],
    [true, true, true],
  ])("form_dirty %s, activation %s: asks %s", (dirty, activating, asks) => {
    state.form_dirty = dirty;
    state.activation_in_progress = activating;
    const event = new Event("beforeunload", { cancelable: true }) as BeforeUnloadEvent;
    Object.defineProperty(event, "returnValue", { value: undefined, writable: true });
    leave_page_guard(event);
    expect(event.defaultPrevented).toBe(asks);
    expect(event.returnValue).toBe(asks ? "" : undefined);
  });
});

describe("the dialog", () => {
  function open_dialog(): HTMLDialogElement {
    const dialog = modal()!;
    dialog.addEventListener("click", on_dialog_click);
    dialog.addEventListener("close", on_dialog_close);
    dialog.innerHTML = `<div class="panel" id="inside">Sale</div>`;
    vi.spyOn(dialog, "getBoundingClientRect").mockReturnValue(
      { left: 100, right: 800, top: 50, bottom: 600, width: 700, height: 550, x: 100, y: 50, toJSON: () => ({}) } as DOMRect,
    );
    dialog.show();
    sales_state.open_sale_id = "sale-1";
    return dialog;
  }

  function click(target: Element, x: number, y: number): void {
    target.dispatchEvent(new MouseEvent("click", { bubbles: true, clientX: x, clientY: y }));
  }

  it.each([
    ["left of the box", 40, 300],
    ["below the box", 400, 700],
    ["above the box", 400, 10],
  ])("closes on a backdrop click %s and forgets the sale", async (_label, x, y) => {
    const dialog = open_dialog();
    click(dialog, x, y);
    expect(dialog.open).toBe(false);
    await vi.waitFor(() => expect(sales_state.open_sale_id).toBeNull());
  });

  it("stays open for a click inside its box, on itself or on its content", () => {
    const dialog = open_dialog();
    click(dialog, 400, 300);
    click(document.getElementById("inside")!, 40, 300);
    expect(dialog.open).toBe(true);
    expect(sales_state.open_sale_id).toBe("sale-1");
  });
});

describe("update_offline_banner", () => {
  function set_online(online: boolean): void {
    Object.defineProperty(navigator, "onLine", { value: online, configurable: true });
  }

  it.each([
    [true, true],
    [false, false],
  ])("online %s: banner hidden %s", (online, hidden) => {
    set_online(online);
    update_offline_banner();
    const banner = document.getElementById("offline")!;
    expect(banner.hidden).toBe(hidden);
    expect(banner.textContent).toBe("Offline · activations require a connection to the Calvora server.");
  });

  it("re-evaluates the activation button each time", () => {
    const hook = vi.fn();
    set_activation_button_hook(hook);
    update_offline_banner();
    update_offline_banner();
    expect(hook).toHaveBeenCalledTimes(2);
    set_activation_button_hook(null);
  });
});
