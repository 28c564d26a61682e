// Draws the update screen into the open page as the update check does once an installer is on
// its way; the shell alone starts a real update, and a browser has no shell.
import { apply_language } from "../../../../page/i18n/index";
import { show_update_progress, show_update_screen } from "../../../../page/update/screen";

(window as unknown as { __theme_update: (language: string, version: string) => void }).__theme_update = (language, version) => {
  apply_language(language);
  show_update_screen(version);
  show_update_progress(1, 3);
};
