// A refused write is never shown as done: every write of the inventory, answered with an answer that says it failed (each shape the backend uses, one per row in turn).
import { vi } from "vitest";
import { refusalTable } from "../test/refusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

refusalTable(["an answer that says it failed"]);
