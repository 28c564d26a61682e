// The change handler of every language selector: refuses while work would be lost, redraws
// in the new language, and lets each feature keep what was typed in its forms across the
// redraw (register_language_keeper).
import { apply_language, current_language, localize } from "../i18n/index";
import { close_dialog } from "./dialog";
import { update_offline_banner } from "./offline";
import { redraw_signed_out } from "./signed_out";
import { state } from "./state";
import { show_toast } from "./toasts";
import { render_workspace } from "./workspace";

/** The restore step a keeper returns: it runs once the page is drawn in the new language. */
export type RestoreInput = () => void;

/** Runs before the redraw; returns how to put back what it kept, or nothing to keep. */
export type LanguageKeeper = () => RestoreInput | void;

const keepers = new Map<string, LanguageKeeper>();

/** A keeper registered again under the same name replaces the earlier one. */
export function register_language_keeper(name: string, keeper: LanguageKeeper): void {
  keepers.set(name, keeper);
}

export function on_language_change(select: HTMLSelectElement): void {
  if (state.activation_in_progress || state.form_dirty) {
    select.value = current_language();
    show_toast(
      localize("Terminez ou enregistrez le formulaire avant de changer de langue.", "Finish or save the form before changing language."),
      true,
    );
    return;
  }
  const restores: RestoreInput[] = [];
  for (const keeper of keepers.values()) {
    const restore = keeper();
    if (restore) restores.push(restore);
  }

  apply_language(select.value);
  close_dialog();

  if (state.member) render_workspace();
  else redraw_signed_out();

  for (const restore of restores) restore();
  update_offline_banner();
}
