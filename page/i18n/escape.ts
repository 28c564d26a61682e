// escape(value): text safe inside HTML content and quoted attributes (the page's escape_html).
export { escape_html as escape } from "../core/dom";
