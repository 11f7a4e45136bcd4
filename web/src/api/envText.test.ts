import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { DEFAULT_API_PORT } from "../platform/backendAddress";
import { apiPortOf, parseEnvText, withEnvDefaults } from "./envText";

// The program's port reader runs the same table (tests/runtime/run_files_test.cpp).
const apiPortCases = (
  JSON.parse(readFileSync(resolve(import.meta.dirname, "../../../tests/fixtures/api_port_cases.json"), "utf8")) as {
    cases: { name: string; env: string; port: number }[];
  }
).cases;

describe(".env text", () => {
  it("trims the line and the key but keeps the value as written; skips comments and keyless lines", () => {
    const text = [
      "# header",
      "  API_PORT =  18900  ",
      "#COMMENTED=1",
      "=no key",
      "no equals sign",
      "",
      'QUOTED="a b"',
      "TOKEN=abc=def",
      "API_PORT=later\r",
    ].join("\n");
    expect(parseEnvText(text)).toEqual({ API_PORT: "later", QUOTED: '"a b"', TOKEN: "abc=def" });
    expect(parseEnvText(" KEY =  value with space \r\nOTHER=1")).toEqual({ KEY: "  value with space", OTHER: "1" });
  });

  it("adds the switched-on defaults only where the key is absent", () => {
    expect(withEnvDefaults({ MCP_ENABLED: "false" })).toEqual({ MCP_ENABLED: "false", DESKTOP_ENABLED: "true" });
  });

  it.each(apiPortCases.map((c) => [c.name, c.env, c.port] as const))("finds the API port: %s", (_name, env, port) => {
    expect(apiPortOf(env) ?? DEFAULT_API_PORT).toBe(port);
  });
});
