// Until the page has read the data root the program moved to, no command names the old one's paths.
import { afterEach, describe, expect, it } from "vitest";
import { namesLeftRoot, rootNotRead, rootRead, rootUnread, sameRoot } from "./dataRoot";
afterEach(() => rootRead());

describe("a data root the program left before the page read the new one", () => {
  it.each<[string, Record<string, unknown>]>([
    ["its virtual environment", { venvDir: "/home/u/.zv/venv", workspaceId: "w1" }],
    ["the root itself", { path: "/home/u/.zv" }],
    ["a path in a list", { paths: ["/tmp/a", "/home/u/.zv/logs/x.log"] }],
    ["a path in a nested record", { options: { target: { dir: "/home/u/.zv/workspaces/w1" } } }],
    ["its environment with a doubled separator", { venvDir: "/home/u//.zv/venv" }],
    ["its environment through a dot", { venvDir: "/home/u/./.zv/venv" }],
    ["its environment through a step back", { venvDir: "/home/u/other/../.zv/venv" }],
    ["its environment with a trailing separator", { venvDir: "/home/u/.zv/venv/" }],
    ["its environment with the other separator", { venvDir: "/home/u/.zv\\venv" }],
  ])("is not named by a command: %s", (_name, args) => {
    rootNotRead("/home/u/.zv/");
    expect(rootUnread()).toBe(true);
    expect(namesLeftRoot("zelmorvin_service_start", args)).toBe(true);
  });

  it.each<[string, string, Record<string, unknown>]>([
    ["a workspace id alone", "zelmorvin_service_start", { workspaceId: "w1" }],
    ["a sibling whose name begins the same", "zelmorvin_service_start", { venvDir: "/home/u/.zv2/venv" }],
    ["the new root", "zelmorvin_service_start", { venvDir: "/data/moved/venv" }],
    ["a choice of the root it left, to go back", "set_custom_root_dir", { path: "/home/u/.zv", migrate: false }],
    ["a choice of the root it left, spelled otherwise", "set_custom_root_dir", { path: "/home/u//.zv/", migrate: true }],
    ["a check of a move back to it", "preflight_migrate_root", { targetPath: "/home/u/.zv" }],
  ])("leaves other commands alone: %s", (_name, command, args) => {
    rootNotRead("/home/u/.zv");
    expect(namesLeftRoot(command, args)).toBe(false);
  });

  it("is forgotten once the page has read the root the program holds", () => {
    rootNotRead("/home/u/.zv");
    rootRead();
    expect(rootUnread()).toBe(false);
    expect(namesLeftRoot("zelmorvin_service_start", { venvDir: "/home/u/.zv/venv" })).toBe(false);
  });

  it.each<[string, string, boolean]>([
    ["/home/u/.zv", "/home/u/.zv/", true],
    ["/home/u/.zv", "/home/u//.zv", true],
    ["/home/u/.zv", "/home/u/./.zv", true],
    ["/home/u/.zv", "/home/u/x/../.zv", true],
    ["/home/u/.zv", "/home/u/.zv2", false],
    ["/home/u/.zv", "/home/u", false],
    ["/home/u/.zv", "home/u/.zv", false],
  ])("takes %s and %s for the same root: %s", (one, other, same) => {
    expect(sameRoot(one, other)).toBe(same);
  });
});
