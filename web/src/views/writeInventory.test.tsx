// A refused write is never shown as done, over the inventory of every write the page can start
// (test/writeInventory): here, answered with an error status and a JSON body (the other refusals
// run beside it in writeRefusals.*.test.tsx; the table is test/refusalTable). The inventory is
// complete by construction: every call of the write helper in the source has its row.
import { describe, expect, it, vi } from "vitest";
import { refusalTable } from "../test/refusalTable";
import { sourceFiles } from "../test/sourceFiles";
import { WRITES, type WriteRow } from "../test/writeInventory";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

const HELPER_CALL = /\b(sendWrite|sendWriteDecoded|sendStep|postJson|postEnvEntries)\(/g;

/** Each source file (below src/) that calls the write helper, with how many calls it makes. */
function helperCalls(): Map<string, number> {
  const calls = new Map<string, number>();
  for (const { file, text } of sourceFiles()) {
    const count = text.match(HELPER_CALL)?.length ?? 0;
    if (count && file !== "api/backendWrite.ts") calls.set(file, count);
  }
  return calls;
}

describe("the inventory of the page's writes", () => {
  it("has a row for every call of the write helper, and names only files that call it", () => {
    const calls = helperCalls();
    const missing = [...calls].filter(([file, count]) => WRITES.filter((row) => row.file === file).length < count).map(([file]) => file);
    expect(missing, "files whose calls of the write helper outnumber their rows").toEqual([]);
    expect(WRITES.map((row) => row.file).filter((file) => !calls.has(file))).toEqual([]);
  });

  it("starts every write as the user does, or says why the page makes it on its own or which action tells its failure", () => {
    const ways = (row: WriteRow) => [row.start, row.byThePage, row.toldByItsAction].filter(Boolean).length;
    expect(WRITES.filter((row) => ways(row) !== 1).map((row) => row.name)).toEqual([]);
  });
});

refusalTable(["an error status with a JSON body"]);
