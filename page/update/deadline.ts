// A time limit for a whole request, body included: it aborts the fetch and fails any read
// still waiting, even from a stream that ignores the abort.
export class DeadlineExpired extends Error {
  constructor(ms: number) {
    super(`no answer within ${ms} ms`);
  }
}

export interface Deadline {
  signal: AbortSignal;
  /** Resolves with the promise's value, or rejects with DeadlineExpired once the time is up. */
  within<T>(promise: Promise<T>): Promise<T>;
  clear(): void;
}

export function start_deadline(ms: number): Deadline {
  const controller = new AbortController();
  let expire: (error: Error) => void = () => {};
  const expired = new Promise<never>((_, reject) => {
    expire = reject;
  });
  expired.catch(() => {});
  const timer = setTimeout(() => {
    const error = new DeadlineExpired(ms);
    controller.abort(error);
    expire(error);
  }, ms);
  return {
    signal: controller.signal,
    within: (promise) => Promise.race([promise, expired]),
    clear: () => clearTimeout(timer),
  };
}
