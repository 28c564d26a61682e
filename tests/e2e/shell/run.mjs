// The shell journeys: the real calvora-reseller under Xvfb, its embedded page
// driven through WebKitWebDriver, its windows read and answered with the X
// tools. Run by ctest (shell_journeys) with CALVORA_RESELLER_BIN and
// CALVORA_PAGE_DIST; every process it starts is ended when it finishes.
import { checkPreconditions } from "./lib/preconditions.mjs";

checkPreconditions();

await import("./journeys/window.mjs");
await import("./journeys/page.mjs");
await import("./journeys/commands.mjs");
await import("./journeys/language.mjs");
