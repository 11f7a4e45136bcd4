// Every persona the page offers names a file that the workspace scaffold writes.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { parseSlash, type SlashContext } from "../views/chat/slashCommands";
import { PERSONAS } from "./personas";

const scaffold = readFileSync(resolve(__dirname, "../../../src/data/persona_templates.cpp"), "utf8");
const scaffoldFiles = [...scaffold.matchAll(/\{"([a-z_]+)\.md", k\w+\}/g)].map((match) => match[1]);

describe("personas", () => {
  it("each offered persona has its scaffold file", () => {
    expect(scaffoldFiles).toContain("default");
    for (const persona of PERSONAS) expect(scaffoldFiles).toContain(persona.id);
  });

  it("/persona lists the offered ids", () => {
    const addSystem = vi.fn();
    const parsed = parseSlash("/persona");
    expect(parsed?.command.id).toBe("persona");
    parsed?.command.run(parsed.arg, { addSystem } as unknown as SlashContext);
    expect(addSystem).toHaveBeenCalledWith(
      "可用角色: default, business, tech_expert, butler, girlfriend, boyfriend, family, witty_steward\n用法: /persona <角色ID>",
    );
  });
});
