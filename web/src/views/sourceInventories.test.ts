// The inventories of writes and of editors are complete: every place the source sends a write from
// (test/requestSites) has its row in test/writeInventory, and every field the user types into
// (test/fieldSites) is counted in test/editorInventory with its editor's row or a reason. The
// source is parsed once here for both (views/writeInventory.test and views/editorInventory.test
// prove the rule over each inventory's rows).
import { beforeAll, describe, expect, it } from "vitest";
import { EDITORS, FIELD_COUNTS, OTHER_TEXT_FIELDS } from "../test/editorInventory";
import { fieldSites } from "../test/fieldSites";
import { writeSites } from "../test/requestSites";
import { sourceGraph, type SourceGraph } from "../test/sourceGraph";
import { unpaired } from "../test/writeRows";
import { WRITES } from "../test/writeInventory";

/** Callers of the bare leave hook that hold no typed input: the chat's cache of a conversation's messages. */
const LEAVING_WITHOUT_TYPED_INPUT = ["views/chat/useConversations.ts"];

let graph: SourceGraph;
// the whole source, parsed and walked once for every case: on a busy machine that alone is slow
beforeAll(() => {
  graph = sourceGraph();
  graph.callersOf("ui/useOnLeave.ts", "useOnLeave");
});

describe("the inventory of the page's writes", () => {
  it("has a row of its own for every place the source sends a write from, however it gets there, and no row for a place that is not", () => {
    const { sites, unfollowed } = writeSites(graph);
    expect(unfollowed, "writes whose path or method the source does not make plain").toEqual([]);
    expect(unpaired(sites, WRITES)).toEqual({ placesWithoutRow: [], rowsWithoutPlace: [] });
  });
});

describe("the inventory of the page's editors", () => {
  it("counts every field of the page to type into, however it is made, and gives each file a row or a reason", () => {
    const { counts, unplaced } = fieldSites(graph);
    expect(unplaced, "what could make a field but cannot be told").toEqual([]);
    expect(Object.fromEntries([...counts].sort(([a], [b]) => a.localeCompare(b))), "fields added or gone: say the editor's row or the reason of each, then its file's count").toEqual(FIELD_COUNTS);
    const rowFiles = new Set(EDITORS.map((row) => row.file));
    const files = Object.keys(FIELD_COUNTS);
    expect(files.filter((file) => !rowFiles.has(file) && !(file in OTHER_TEXT_FIELDS)), "fields with no row and no reason").toEqual([]);
    expect(Object.keys(OTHER_TEXT_FIELDS).filter((file) => !files.includes(file)), "entries for files without fields").toEqual([]);
    const parts = Object.values(OTHER_TEXT_FIELDS).flatMap((reason) => reason.match(/^part of: (.+)$/)?.slice(1) ?? []);
    expect(parts.filter((file) => !rowFiles.has(file)), "parts of editors with no row").toEqual([]);
  });

  it("has a row for every editor that settles its typed input on leaving, and every leave goes through that one mechanism", () => {
    const rowFiles = new Set(EDITORS.map((row) => row.file));
    const settling = [...graph.callersOf("ui/useSaveOnLeave.ts", "useSaveOnLeave"), ...graph.callersOf("ui/useUnsavedForm.ts", "useUnsavedForm")];
    expect(settling.filter((file) => !file.startsWith("ui/") && !rowFiles.has(file))).toEqual([]);
    expect([...rowFiles].filter((file) => !settling.includes(file))).toEqual([]);
    expect(graph.callersOf("ui/useOnLeave.ts", "useOnLeave").filter((file) => !file.startsWith("ui/"))).toEqual(LEAVING_WITHOUT_TYPED_INPUT);
  });
});
