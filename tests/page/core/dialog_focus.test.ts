// The dialog's keyboard handling: Tab wraps within it, and closing gives the focus back to the
// control that opened it, found again when a redraw replaced that control meanwhile.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { on_dialog_keydown, on_dialog_opened, on_document_focus, restore_focus } from "../../../page/core/dialog";

let dialog: HTMLDialogElement;

function row(id: string): HTMLButtonElement {
  const button = document.createElement("button");
  button.dataset["sale"] = id;
  button.textContent = `Sale ${id}`;
  return button;
}

/** happy-dom lays nothing out: every control counts as drawn. */
function drawn(element: Element): void {
  element.getClientRects = () => [{}] as unknown as DOMRectList;
}

function tab(shift = false): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key: "Tab", shiftKey: shift, cancelable: true });
  Object.defineProperty(event, "currentTarget", { value: dialog });
  on_dialog_keydown(event);
  return event;
}

beforeEach(() => {
  document.body.innerHTML = `<div id="table"></div><dialog id="modal"><button id="first">A</button><input id="middle"><button id="last">B</button></dialog>`;
  dialog = document.getElementById("modal") as HTMLDialogElement;
  for (const element of Array.from(dialog.querySelectorAll("button, input"))) drawn(element);
  document.addEventListener("focusin", on_document_focus, true);
});
afterEach(() => document.removeEventListener("focusin", on_document_focus, true));

function open_from(opener: HTMLElement): void {
  opener.focus();
  dialog.setAttribute("open", "");
  on_dialog_opened(dialog);
}

describe("the dialog with the keyboard", () => {
  it("takes the focus in and wraps Tab and Shift+Tab at its ends", () => {
    const opener = document.getElementById("table")!.appendChild(row("s1"));
    open_from(opener);
    expect(document.activeElement?.id).toBe("first");
    document.getElementById("last")!.focus();
    expect(tab().defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe("first");
    expect(tab(true).defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe("last");
    document.getElementById("middle")!.focus();
    expect(tab().defaultPrevented).toBe(false);
  });

  it.each([
    ["the opener itself", false],
    ["the opener drawn again by a refresh", true],
  ])("gives the focus back to %s", (_, redrawn) => {
    const table = document.getElementById("table")!;
    table.append(row("s1"), row("s2"));
    open_from(table.querySelector<HTMLElement>('[data-sale="s2"]')!);
    if (redrawn) table.replaceChildren(row("s1"), row("s2"));
    dialog.removeAttribute("open");
    restore_focus();
    expect(document.activeElement).toBe(table.querySelector('[data-sale="s2"]'));
  });
});
