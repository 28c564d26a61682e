// Leave-page guard: the platform asks before the page goes while unsaved input or an activation
// would be lost.
import { state } from "./state";

export function leave_page_guard(event: BeforeUnloadEvent): void {
  if (!state.form_dirty && !state.activation_in_progress) return;
  event.preventDefault();
  event.returnValue = "";
}
