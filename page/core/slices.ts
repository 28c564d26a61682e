// The state slices of the features. Each feature keeps its own slice (an object in its folder)
// and registers two resets here from its install:
//   initial   every entry back to its first value (page load, and a fresh page per test)
//   sign_out  what sign-out forgets of the signed-in user; sequence numbers only move forward
//             and in-flight flags stay with the task that set them
// A slice registered again under the same name replaces the earlier one.
export interface SliceResets {
  readonly initial: () => void;
  readonly sign_out: () => void;
}

const slices = new Map<string, SliceResets>();

export function register_slice(name: string, resets: SliceResets): void {
  slices.set(name, resets);
}

export function reset_slices_to_initial(): void {
  for (const resets of slices.values()) resets.initial();
}

export function reset_slices_for_sign_out(): void {
  for (const resets of slices.values()) resets.sign_out();
}
