// Types of the two Lucide entry points the page imports one by one, so that the
// bundle carries only the icons it registers.
declare module "lucide/dist/esm/icons/*.mjs" {
  const node: [tag: string, attrs: Record<string, string | number | undefined>][];
  export default node;
}

declare module "lucide/dist/esm/createElement.mjs" {
  const createElement: (
    node: [tag: string, attrs: Record<string, string | number | undefined>][],
    attrs?: Record<string, string | number | undefined>,
  ) => SVGElement;
  export default createElement;
}
