// The bundle entry and composition root: creates the backend client, chooses the language,
// installs each feature into the frame, sets the initial state, registers the window handlers
// and boots the page. No module registers anything on import: every feature is installed here.
import { detect_language, set_current_language } from "./i18n/index";
import { create_backend_client, use_backend } from "./core/backend";
import { boot, install_window_handlers } from "./core/boot";
import { reset_state } from "./core/state";
import { install_admin } from "./admin/install";
import { install_brand } from "./brand/install";
import { install_dashboard } from "./dashboard/install";
import { install_onboarding } from "./onboarding/install";
import { install_sales } from "./sales/install";
import { install_update } from "./update/install";

const client = create_backend_client();
use_backend(client);
set_current_language(detect_language());
install_update();
install_onboarding();
install_dashboard();
install_sales();
install_brand();
install_admin();
reset_state();
install_window_handlers(client);
void boot();
