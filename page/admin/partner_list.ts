// load_partner_list: GET "/partners" read as its text arrives, in slices that leave the page
// free between them (a list of thousands of companies is megabytes of text to parse).
import { api_request } from "../core/api";
import { ROUTES } from "../core/routes";
import type { PartnersReply } from "./partner_badge";
import { PartnerListReader } from "./partner_list_reader";

/** The most text read in one go, and how long the page is kept busy before it gets a turn. */
export const SLICE_CHARS = 64 * 1024;
export const TASK_BUDGET_MS = 8;

interface YieldingScheduler {
  yield?: () => Promise<void>;
}

/** Settles in a later task, so that input, drawing and timers get their turn meanwhile. */
function next_task(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: YieldingScheduler }).scheduler;
  if (typeof scheduler?.yield === "function") return scheduler.yield();
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export interface LoadedPartnerList {
  reply: PartnersReply;
  /** False when the reply was read whole at its end: records seen on the way may not be its records. */
  streamed: boolean;
}

/**
 * The list, told to on_read after each slice with the records read so far (the next slice waits
 * for the promise it returns). Fails as api_request does, or with JSON.parse's error for a reply
 * that does not read as JSON.
 */
export async function load_partner_list(
  on_read?: (reader: PartnerListReader) => void | Promise<void>,
): Promise<LoadedPartnerList> {
  const reader = new PartnerListReader();
  let busy_since = -1;
  await api_request(ROUTES.partners.path, {
    on_text: async (text) => {
      if (busy_since < 0) busy_since = performance.now(); // the wait for the first bytes is no work
      for (let at = 0; at < text.length; at += SLICE_CHARS) {
        // A turn for the page before the next slice, not after the last: a short reply takes one task.
        if (performance.now() - busy_since > TASK_BUDGET_MS) {
          await next_task();
          busy_since = performance.now();
        }
        reader.push(text.length <= SLICE_CHARS ? text : text.slice(at, at + SLICE_CHARS));
        if (on_read) await on_read(reader);
      }
    },
  });
  const reply = reader.finish();
  return { reply, streamed: reader.streaming };
}
