// install_update(): gives the boot sequence its update check. Called once by main.ts.
import { set_update_check } from "../core/boot";
import { run_update_check } from "./check";

export function install_update(): void {
  set_update_check(run_update_check);
}
