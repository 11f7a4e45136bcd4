// A refused write is never shown as done, nor told in what is not words: every write of the inventory, answered with an error status whose body is a validation list cut short or a coloured trace behind a terminal's title.
import { vi } from "vitest";
import { refusalTable } from "../test/refusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

refusalTable(["an error status with a list cut short", "an error status with a coloured trace behind a terminal's title"]);
