// Right-to-left checks run inside the page: what a screen shows that breaks mirrored reading.
//   direction_faults(page) → lines naming each fault (none on a sound screen)
//     - an arrow or chevron icon that is not mirrored, or another icon that is
//     - an e-mail address, invoice number or amount not held left to right / isolated
//     - content wider than the window
//   sidebar_side(page)     → "right" or "left": where the workspace sidebar stands

const MIRRORED_ICONS = ["arrow-right", "chevron-right", "chevron-left"];

export function direction_faults(page) {
  return page.evaluate((mirrored) => {
    const faults = [];
    const visible = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
    for (const icon of document.querySelectorAll("svg[data-icon]")) {
      if (!visible(icon)) continue;
      const name = icon.getAttribute("data-icon");
      const flipped = new DOMMatrixReadOnly(getComputedStyle(icon).transform === "none" ? undefined : getComputedStyle(icon).transform).a < 0;
      if (mirrored.includes(name) !== flipped) faults.push(`icon ${name} is ${flipped ? "" : "not "}mirrored`);
    }
    // An address, invoice number or amount must sit in a left-to-right element or be isolated
    // (U+2066…U+2069) where it is inserted into a text.
    const LTR_VALUE = /[\w.+-]+@[\w-]+(?:\.[\w-]+)+|CV-\d{4}-\d{6}|€/gu;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!element || !visible(element) || element.closest("script, style")) continue;
      if (getComputedStyle(element).direction === "ltr") continue;
      const text = node.data;
      for (const match of text.matchAll(LTR_VALUE)) {
        const before = text.slice(0, match.index);
        const opened = Math.max(before.lastIndexOf("\u2066"), before.lastIndexOf("\u2068"));
        if (opened === -1 || before.lastIndexOf("\u2069") > opened) {
          faults.push(`${JSON.stringify(match[0])} is not isolated in ${JSON.stringify(text.trim().slice(0, 80))}`);
        }
      }
    }
    const width = document.documentElement.scrollWidth;
    if (width > window.innerWidth) faults.push(`the page is ${width} px wide in a ${window.innerWidth} px window`);
    return faults;
  }, MIRRORED_ICONS);
}

export function sidebar_side(page) {
  return page.evaluate(() => {
    const sidebar = document.querySelector(".shell .sidebar")?.getBoundingClientRect();
    const content = document.getElementById("content")?.getBoundingClientRect();
    if (!sidebar || !content) return "none";
    return sidebar.left >= content.right - 1 ? "right" : sidebar.right <= content.left + 1 ? "left" : "overlapping";
  });
}
