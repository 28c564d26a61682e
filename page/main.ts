// The bundle entry and composition root: creates the backend client, chooses the language,
// sets the initial state, registers the window handlers and boots the page.
import { detect_language, set_current_language } from "./i18n/index";
import { create_backend_client, use_backend } from "./core/backend";
import { boot, install_window_handlers } from "./core/boot";
import { reset_state } from "./core/state";
import "./brand/kit/screen";
import { install_onboarding } from "./onboarding/install";
import { install_update } from "./update/install";

const client = create_backend_client();
use_backend(client);
set_current_language(detect_language());
reset_state();
install_onboarding();
install_update();
install_window_handlers(client);
void boot();
