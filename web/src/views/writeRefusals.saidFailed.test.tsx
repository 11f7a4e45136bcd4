// A refused write is never shown as done: every write of the inventory, answered with a 2xx answer that says it failed (ok false, success false).
import { vi } from "vitest";
import { refusalTable } from "../test/refusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

refusalTable(["an answer with ok false", "an answer with success false"]);
