// A refused write is never shown as done, over the inventory of every write the page can start
// (test/writeInventory): here, answered with an error status (the other refusals run beside it in
// writeRefusals.*.test.tsx; the table is test/refusalTable). The inventory is complete: every place
// the source sends a write from has its row (views/sourceInventories.test).
import { describe, expect, it, vi } from "vitest";
import { refusalTable } from "../test/refusalTable";
import { WRITES, type WriteRow } from "../test/writeInventory";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

describe("the inventory of the page's writes", () => {
  it("starts every write as the user does, or says why the page makes it on its own or which action tells its failure", () => {
    const ways = (row: WriteRow) => [row.start, row.byThePage, row.toldByItsAction].filter(Boolean).length;
    expect(WRITES.filter((row) => ways(row) !== 1).map((row) => row.name)).toEqual([]);
  });
});

refusalTable(["an error status with a detail", "an error status with an error and a detail"]);
