// PNG bytes from canvases and from SVG documents.
//   canvas_to_png(canvas)        the canvas's own PNG encoding
//   rasterize_svg(svg, width, canvas?)   the SVG drawn at that width, height from its view box,
//                                on a new canvas or on one given (sizing it clears it)
//   raster_height(svg, width)    that height: round(width × view box height ÷ view box width)
import { view_box_of } from "../../product/artwork/documents";

export async function canvas_to_png(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("The image could not be encoded as PNG.");
  return new Uint8Array(await blob.arrayBuffer());
}

export function raster_height(svg: string, width: number): number {
  const box = view_box_of(svg);
  if (!box || box.width <= 0) throw new Error("The SVG document has no usable viewBox.");
  return Math.round((width * box.height) / box.width);
}

export async function rasterize_svg(
  svg: string, width: number, canvas: HTMLCanvasElement = document.createElement("canvas"),
): Promise<Uint8Array> {
  const height = raster_height(svg, width);
  const url = URL.createObjectURL(new Blob([svg], { type: "image/svg+xml" }));
  try {
    const image = new Image();
    image.decoding = "async";
    image.src = url;
    await image.decode();
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("Canvas drawing is not available.");
    ctx.drawImage(image, 0, 0, width, height);
    return await canvas_to_png(canvas);
  } finally {
    URL.revokeObjectURL(url);
  }
}
