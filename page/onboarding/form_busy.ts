// Small helpers of the onboarding forms: reading a named input, running a submission with its
// button disabled so that a form cannot be sent twice, and the shortest password accepted.

/** The auth service refuses shorter passwords; the forms say so before anything is sent. */
export const PASSWORD_MIN_LENGTH = 12;
export function named_input(form: ParentNode, name: string): HTMLInputElement | null {
  return Array.from(form.querySelectorAll<HTMLInputElement>("input")).find((input) => input.name === name) ?? null;
}

export function input_value(form: ParentNode, name: string): string {
  return named_input(form, name)?.value ?? "";
}

export function submit_button(form: ParentNode): HTMLButtonElement | null {
  return form.querySelector<HTMLButtonElement>('button[type="submit"]');
}

/**
 * Runs work with the form's submit button disabled and enables it again in every case. A
 * submission that arrives while one is running (an Enter key, a second event) is dropped.
 */
export async function while_submitting(form: ParentNode, work: () => Promise<void>): Promise<void> {
  const button = submit_button(form);
  if (button?.disabled) return;
  if (button) button.disabled = true;
  try {
    await work();
  } finally {
    if (button) button.disabled = false;
  }
}
