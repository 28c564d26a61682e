// The brand block of the sidebar and of the sign-in side panel.
import { symbol_data_url } from "../product/symbol";
import { BRAND_NAME } from "../product/identity";

export function brand_block(): string {
  return `<div class="brand"><img src="${symbol_data_url()}" alt="${BRAND_NAME}">` +
    `<div><strong>${BRAND_NAME}</strong><span>Reseller</span></div></div>`;
}
