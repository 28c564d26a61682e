// The offline banner (#offline) and the hook that lets the activation form follow connectivity.
import { localize } from "../i18n/index";

type ConnectivityHook = () => void;

// The activation form registers here once it exists; until then connectivity changes only the banner.
let activation_button_hook: ConnectivityHook = () => {};

export function set_activation_button_hook(hook: ConnectivityHook | null): void {
  activation_button_hook = hook ?? (() => {});
}

export function update_offline_banner(): void {
  const banner = document.getElementById("offline");
  if (banner) {
    banner.textContent = localize(
      "Hors connexion · les activations nécessitent une connexion au serveur Calvora.",
      "Offline · activations require a connection to the Calvora server.",
    );
    banner.hidden = navigator.onLine;
  }
  activation_button_hook();
}
