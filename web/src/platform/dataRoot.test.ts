// Until the page has read the data root the program moved to, no command names the old one's paths.
import { afterEach, describe, expect, it } from "vitest";
import { namesLeftRoot, rootNotRead, rootRead, rootUnread } from "./dataRoot";
afterEach(() => rootRead());

describe("a data root the program left before the page read the new one", () => {
  it.each<[string, Record<string, unknown>]>([
    ["its virtual environment", { venvDir: "/home/u/.zv/venv", workspaceId: "w1" }],
    ["the root itself", { path: "/home/u/.zv" }],
    ["a path in a list", { paths: ["/tmp/a", "/home/u/.zv/logs/x.log"] }],
    ["a path in a nested record", { options: { target: { dir: "/home/u/.zv/workspaces/w1" } } }],
  ])("is not named by a command: %s", (_name, args) => {
    rootNotRead("/home/u/.zv/");
    expect(rootUnread()).toBe(true);
    expect(namesLeftRoot(args)).toBe(true);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a workspace id alone", { workspaceId: "w1" }],
    ["a sibling whose name begins the same", { venvDir: "/home/u/.zv2/venv" }],
    ["the new root", { venvDir: "/data/moved/venv" }],
  ])("leaves other commands alone: %s", (_name, args) => {
    rootNotRead("/home/u/.zv");
    expect(namesLeftRoot(args)).toBe(false);
  });

  it("is forgotten once the page has read the root the program holds", () => {
    rootNotRead("/home/u/.zv");
    rootRead();
    expect(rootUnread()).toBe(false);
    expect(namesLeftRoot({ venvDir: "/home/u/.zv/venv" })).toBe(false);
  });
});
