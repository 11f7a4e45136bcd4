// A write whose 2xx answer cannot be read as the service's is never shown as done: every write of the inventory, answered with a proxy's sign-in page or with JSON cut short.
import { vi } from "vitest";
import { refusalTable } from "../test/refusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));
vi.mock("./org_editor/OrgCanvas", async () => ({ OrgCanvas: (await import("../test/pageStandIns")).CanvasStandIn }));

refusalTable(["a 2xx page of a proxy's sign-in", "a 2xx answer cut short"]);
