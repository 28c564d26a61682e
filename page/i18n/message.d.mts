// Types of message.mjs for the page's TypeScript.
export class MessageError extends Error {}
export const PLURAL_KEYWORD: string;
export const REQUIRED_SELECTOR: string;
export type MessagePart =
  | string
  | { readonly name: string; readonly choices?: readonly (readonly [string, readonly MessagePart[]])[] }
  | { readonly count: true };
export function parse_message(text: string): MessagePart[];
export function placeholders_of(text: string): string[];
export function plural_selectors_of(text: string): string[];
export type MessageValue = string | number;
export function render_message(
  text: string,
  values: Readonly<Record<string, MessageValue>>,
  how: {
    plural_of(count: number): string;
    number_of(count: number): string;
    value_of(name: string, value: MessageValue): string;
  },
): string;
