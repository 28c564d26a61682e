// The update check of the boot: true when an installer went to the shell (the update screen
// stays), false when there is nothing to install, "failed" when the check or download failed.
import type { UpdateOutcome } from "../core/boot";

export async function run_update_check(): Promise<UpdateOutcome> {
  // Discovery and download join here with the update screen; until then the page
  // always continues to the sign-in screen.
  return false;
}
