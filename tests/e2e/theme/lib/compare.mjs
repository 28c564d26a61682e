// Two PNGs compared pixel by pixel in Chromium (its PNG decoder, no image package needed), and
// PNGs made smaller for the README by drawing them at a lower scale.
//   compare_png(browser, actual, reference) → { size: [w, h] | null, changed_share, mean }
//   within_tolerance(diff)                  → true when the drawing matches
//   scaled_png(browser, png, scale)         → PNG buffer
export const TOLERANCE = {
  // A channel this far off counts as a changed pixel; text edges may move by a shade.
  channel: 32,
  // A broken layout, mirroring or breakpoint moves far more of the window than this.
  changed_share: 0.004,
  mean: 1.5,
};

async function in_blank_page(browser, work, argument) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(work, argument);
  } finally {
    await page.close();
  }
}

export function compare_png(browser, actual, reference) {
  return in_blank_page(browser, async ({ actual, reference, channel }) => {
    const pixels = async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }), { colorSpaceConversion: "none" });
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
    };
    const got = await pixels(actual);
    const want = await pixels(reference);
    if (got.width !== want.width || got.height !== want.height) {
      return { size: [got.width, got.height], want: [want.width, want.height], changed_share: 1, mean: 255 };
    }
    let changed = 0;
    let total = 0;
    for (let i = 0; i < got.data.length; i += 4) {
      let worst = 0;
      for (let c = 0; c < 3; c++) {
        const delta = Math.abs(got.data[i + c] - want.data[i + c]);
        total += delta;
        if (delta > worst) worst = delta;
      }
      if (worst > channel) changed += 1;
    }
    const count = got.width * got.height;
    return { size: null, changed_share: changed / count, mean: total / (count * 3) };
  }, { actual: actual.toString("base64"), reference: reference.toString("base64"), channel: TOLERANCE.channel });
}

export const within_tolerance = (diff) =>
  diff.size === null && diff.changed_share <= TOLERANCE.changed_share && diff.mean <= TOLERANCE.mean;

export async function scaled_png(browser, png, scale) {
  const base64 = await in_blank_page(browser, async ({ png, scale }) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = new OffscreenCanvas(Math.round(image.width * scale), Math.round(image.height * scale));
    const context = canvas.getContext("2d");
    context.imageSmoothingQuality = "high";
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const blob = await canvas.convertToBlob({ type: "image/png" });
    const out = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < out.length; i += 0x8000) text += String.fromCharCode(...out.subarray(i, i + 0x8000));
    return btoa(text);
  }, { png: png.toString("base64"), scale });
  return Buffer.from(base64, "base64");
}
