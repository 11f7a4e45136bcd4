import { describe, expect, it } from "vitest";
import { parseEnvText, withEnvDefaults } from "./envText";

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
});
