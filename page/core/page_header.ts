// The head of every workspace screen.
import { escape_html } from "../html/escape";
import { area_title } from "./identity";
import { state } from "./state";

/** title and subtitle are texts and get escaped; actions is markup the caller built. */
export function page_header(title: string, subtitle: string, actions = ""): string {
  return `<div class="page-head"><div><span class="eyebrow">${escape_html(area_title(state.member))}</span>` +
    `<h1>${escape_html(title)}</h1><p>${escape_html(subtitle)}</p></div>${actions}</div>`;
}
