import { beforeAll, describe, expect, it } from "vitest";
import { i18n, initI18n } from "../../i18n";
import { moveMessage, type MoveOutcome } from "./moveMessage";

const lockRefused =
  "无法读写锁文件 /mnt/data/root_lease_gate.lock（Permission denied (os error 13)）。请确认当前用户可以读写目录 /mnt/data，或把数据目录迁移到可以读写的位置。";
const staging = { path: "/mnt/data/.zelmorvin_move_staging", reason: "无法读取所在目录 /mnt/data（Permission denied (os error 13)），未能删除，已保留" };
const moved = ["workspaces", "logs", "state.json"];

const outcome = (over: Partial<MoveOutcome>): MoveOutcome => ({
  currentRoot: "/mnt/data",
  customRoot: "/mnt/data",
  moved,
  kept: [],
  ...over,
});

beforeAll(() => initI18n("en"));

describe("the one message of a finished move", () => {
  it.each<[string, Partial<MoveOutcome>, { readable: boolean; title: string; has: string[]; lacks?: string[] }]>([
    ["a move read at once", {}, { readable: true, title: "Data moved to /mnt/data; restarting the service", has: ["Moved: workspaces, logs, state.json"] }],
    [
      "a root the page cannot read",
      { unread: lockRefused, kept: [staging] },
      {
        readable: false,
        title: "Data moved to /mnt/data, but it cannot be read there; the service was not restarted",
        has: [`Cannot read it: ${lockRefused}`, "Let this user read and write the folder", "Moved: workspaces, logs, state.json", `${staging.path}: ${staging.reason}`],
      },
    ],
    [
      "a recorded root the program cannot reach",
      { currentRoot: "/home/u/.zelmorvin" },
      { readable: false, title: "Data moved to /mnt/data, but it cannot be read there; the service was not restarted", has: ["/mnt/data cannot be reached now; the program uses /home/u/.zelmorvin"] },
    ],
    ["the recorded root spelled otherwise", { customRoot: "/mnt/data/", currentRoot: "/mnt//data" }, { readable: true, title: "Data moved to /mnt/data/; restarting the service", has: [], lacks: ["cannot"] }],
    ["back to the default root", { customRoot: null, currentRoot: "/home/u/.zelmorvin" }, { readable: true, title: "Restored default path: /home/u/.zelmorvin", has: ["Moved:"] }],
    ["the default root unreadable", { customRoot: null, currentRoot: "/home/u/.zelmorvin", unread: "denied" }, { readable: false, title: "Data moved to /home/u/.zelmorvin, but it cannot be read there; the service was not restarted", has: ["Cannot read it: denied"] }],
    ["nothing to copy", { moved: [] }, { readable: true, title: "Data moved to /mnt/data; restarting the service", has: [], lacks: ["Moved:"] }],
    ["a registration made again", { registration: "  registered at /mnt/data  " }, { readable: true, title: "Data moved to /mnt/data; restarting the service", has: ["\nregistered at /mnt/data"] }],
  ])("%s", (_case, over, want) => {
    const told = moveMessage(outcome(over), i18n.t);
    expect(told.readable).toBe(want.readable);
    expect(told.title).toBe(want.title);
    for (const text of want.has) expect(told.description).toContain(text);
    for (const text of want.lacks ?? []) expect(told.description).not.toContain(text);
  });

  it("has every text in both languages", async () => {
    for (const language of ["en", "zh"]) {
      await i18n.changeLanguage(language);
      const told = moveMessage(outcome({ unread: "x", kept: [staging], currentRoot: "/elsewhere", registration: "r" }), i18n.t);
      expect(`${told.title}\n${told.description}`).not.toMatch(/adv\.|\{\{/);
    }
    await i18n.changeLanguage("en");
  });
});
