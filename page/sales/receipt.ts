// Transfer receipts: what the page accepts before any upload, and the extension of a stored
// receipt read back from its first byte.
export const RECEIPT_TYPES: readonly string[] = ["application/pdf", "image/png", "image/jpeg"];
export const RECEIPT_ACCEPT = RECEIPT_TYPES.join(",");
export const RECEIPT_MAX_BYTES = 10 * 1024 * 1024;

/** A file the page refuses locally: a foreign type, an empty file, more than 10 MB. */
export function receipt_acceptable(file: { type: string; size: number }): boolean {
  return RECEIPT_TYPES.includes(file.type) && file.size > 0 && file.size <= RECEIPT_MAX_BYTES;
}

const PDF_FIRST_BYTE = 0x25; // "%"
const PNG_FIRST_BYTE = 0x89;

export function receipt_extension(bytes: ArrayLike<number>): "pdf" | "png" | "jpg" {
  const first = bytes.length > 0 ? bytes[0] : undefined;
  if (first === PDF_FIRST_BYTE) return "pdf";
  if (first === PNG_FIRST_BYTE) return "png";
  return "jpg";
}

export function receipt_file_name(sale_id: string, bytes: ArrayLike<number>): string {
  return `Calvora-proof-${sale_id}.${receipt_extension(bytes)}`;
}

/** "Receipt uploaded · name · 12 KB": the size in whole kilobytes. */
export function size_in_kb(bytes: number): number {
  return Math.round(bytes / 1024);
}
