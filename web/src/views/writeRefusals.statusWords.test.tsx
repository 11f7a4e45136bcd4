// A refused write is never shown as done: every write of the inventory, answered with an error status whose words are a message, or plain text.
import { vi } from "vitest";
import { refusalTable } from "../test/refusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

refusalTable(["an error status with a message", "an error status with plain text"]);
