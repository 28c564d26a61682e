import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/page/**/*.test.ts"],
    environment: "happy-dom",
    testTimeout: 20000,
  },
});
