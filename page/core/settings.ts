// Build-time settings, replaced by the bundler (page/build.mjs --define).
declare const __CV_BACKEND_URL__: string;
declare const __CV_PUBLISHABLE_KEY__: string;
declare const __CV_UPDATE_BASE__: string;
declare const __CV_UPDATE_PUBLIC_KEY__: string;
declare const __CV_UPDATE_CONTEXT__: string;

const defined = (value: string | undefined, fallback: string): string =>
  typeof value === "string" ? value : fallback;

// Under the unit tests the bundler does not run; the development defaults stand in.
export const BACKEND_URL: string = defined(
  typeof __CV_BACKEND_URL__ === "undefined" ? undefined : __CV_BACKEND_URL__,
  "http://127.0.0.1:54321",
);
export const PUBLISHABLE_KEY: string = defined(
  typeof __CV_PUBLISHABLE_KEY__ === "undefined" ? undefined : __CV_PUBLISHABLE_KEY__,
  "sb_publishable_calvoraLocalDevelopmentKey00001",
);
export const UPDATE_BASE: string = defined(
  typeof __CV_UPDATE_BASE__ === "undefined" ? undefined : __CV_UPDATE_BASE__,
  "",
);
export const UPDATE_PUBLIC_KEY: string = defined(
  typeof __CV_UPDATE_PUBLIC_KEY__ === "undefined" ? undefined : __CV_UPDATE_PUBLIC_KEY__,
  "",
);
export const UPDATE_CONTEXT: string = defined(
  typeof __CV_UPDATE_CONTEXT__ === "undefined" ? undefined : __CV_UPDATE_CONTEXT__,
  "calvora-reseller",
);
export const APP_VERSION = "1.0.10";
