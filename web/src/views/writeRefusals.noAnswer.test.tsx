// A refused write is never shown as done: every write of the inventory, answered with no answer at all, or with an error status and a page of a proxy's (no words of the service's).
import { vi } from "vitest";
import { refusalTable } from "../test/refusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

refusalTable(["no answer", "an error status with a page of the proxy's"]);
