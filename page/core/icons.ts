// The 40 line icons of the page (Lucide, ISC licence), keyed by placeholder name, and the
// replacement of `i[data-lucide]` placeholders by inline SVG.
// Three placeholder names predate Lucide renames: building-2 is building-complex, upload-cloud is
// cloud-upload and alert-triangle is triangle-alert.
import createElement from "lucide/dist/esm/createElement.mjs";
import icon_layout_dashboard from "lucide/dist/esm/icons/layout-dashboard.mjs";
import icon_key_round from "lucide/dist/esm/icons/key-round.mjs";
import icon_receipt_text from "lucide/dist/esm/icons/receipt-text.mjs";
import icon_building_2 from "lucide/dist/esm/icons/building-complex.mjs";
import icon_bell from "lucide/dist/esm/icons/bell.mjs";
import icon_log_out from "lucide/dist/esm/icons/log-out.mjs";
import icon_arrow_right from "lucide/dist/esm/icons/arrow-right.mjs";
import icon_check from "lucide/dist/esm/icons/check.mjs";
import icon_shield_check from "lucide/dist/esm/icons/shield-check.mjs";
import icon_upload_cloud from "lucide/dist/esm/icons/cloud-upload.mjs";
import icon_download from "lucide/dist/esm/icons/download.mjs";
import icon_refresh_cw from "lucide/dist/esm/icons/refresh-cw.mjs";
import icon_chevron_right from "lucide/dist/esm/icons/chevron-right.mjs";
import icon_chevron_left from "lucide/dist/esm/icons/chevron-left.mjs";
import icon_x from "lucide/dist/esm/icons/x.mjs";
import icon_users from "lucide/dist/esm/icons/users.mjs";
import icon_file_text from "lucide/dist/esm/icons/file-text.mjs";
import icon_search from "lucide/dist/esm/icons/search.mjs";
import icon_circle_check from "lucide/dist/esm/icons/circle-check.mjs";
import icon_copy from "lucide/dist/esm/icons/copy.mjs";
import icon_plus from "lucide/dist/esm/icons/plus.mjs";
import icon_lock_keyhole from "lucide/dist/esm/icons/lock-keyhole.mjs";
import icon_trending_up from "lucide/dist/esm/icons/trending-up.mjs";
import icon_wallet from "lucide/dist/esm/icons/wallet.mjs";
import icon_badge_check from "lucide/dist/esm/icons/badge-check.mjs";
import icon_mail from "lucide/dist/esm/icons/mail.mjs";
import icon_alert_triangle from "lucide/dist/esm/icons/triangle-alert.mjs";
import icon_loader_circle from "lucide/dist/esm/icons/loader-circle.mjs";
import icon_globe from "lucide/dist/esm/icons/globe.mjs";
import icon_external_link from "lucide/dist/esm/icons/external-link.mjs";
import icon_monitor_down from "lucide/dist/esm/icons/monitor-down.mjs";
import icon_palette from "lucide/dist/esm/icons/palette.mjs";
import icon_percent from "lucide/dist/esm/icons/percent.mjs";
import icon_zap from "lucide/dist/esm/icons/zap.mjs";
import icon_gift from "lucide/dist/esm/icons/gift.mjs";
import icon_hourglass from "lucide/dist/esm/icons/hourglass.mjs";
import icon_folder_archive from "lucide/dist/esm/icons/folder-archive.mjs";
import icon_image from "lucide/dist/esm/icons/image.mjs";
import icon_type from "lucide/dist/esm/icons/type.mjs";
import icon_megaphone from "lucide/dist/esm/icons/megaphone.mjs";

export type IconNode = [tag: string, attrs: Record<string, string | number | undefined>][];

export const ICONS: Readonly<Record<string, IconNode>> = {
  "layout-dashboard": icon_layout_dashboard,
  "key-round": icon_key_round,
  "receipt-text": icon_receipt_text,
  "building-2": icon_building_2,
  "bell": icon_bell,
  "log-out": icon_log_out,
  "arrow-right": icon_arrow_right,
  "check": icon_check,
  "shield-check": icon_shield_check,
  "upload-cloud": icon_upload_cloud,
  "download": icon_download,
  "refresh-cw": icon_refresh_cw,
  "chevron-right": icon_chevron_right,
  "chevron-left": icon_chevron_left,
  "x": icon_x,
  "users": icon_users,
  "file-text": icon_file_text,
  "search": icon_search,
  "circle-check": icon_circle_check,
  "copy": icon_copy,
  "plus": icon_plus,
  "lock-keyhole": icon_lock_keyhole,
  "trending-up": icon_trending_up,
  "wallet": icon_wallet,
  "badge-check": icon_badge_check,
  "mail": icon_mail,
  "alert-triangle": icon_alert_triangle,
  "loader-circle": icon_loader_circle,
  "globe": icon_globe,
  "external-link": icon_external_link,
  "monitor-down": icon_monitor_down,
  "palette": icon_palette,
  "percent": icon_percent,
  "zap": icon_zap,
  "gift": icon_gift,
  "hourglass": icon_hourglass,
  "folder-archive": icon_folder_archive,
  "image": icon_image,
  "type": icon_type,
  "megaphone": icon_megaphone,
};

export const ICON_NAMES: readonly string[] = Object.keys(ICONS);

export function icon_svg(name: string, classes = ""): SVGElement | null {
  const node = ICONS[name];
  if (!node) return null;
  const attrs: Record<string, string> = { "aria-hidden": "true", "data-icon": name };
  if (classes) attrs["class"] = classes;
  return createElement(node, attrs);
}

/** Swaps each placeholder under root for its SVG; an unknown name keeps its placeholder. */
export function render_icons(root: ParentNode = document): void {
  for (const placeholder of Array.from(root.querySelectorAll("i[data-lucide]"))) {
    const svg = icon_svg(placeholder.getAttribute("data-lucide") ?? "", placeholder.getAttribute("class") ?? "");
    if (svg) placeholder.replaceWith(svg);
  }
}
