// A read the service refuses with an error status is told in its words (the table is test/readRefusalTable).
import { vi } from "vitest";
import { readRefusalTable } from "../test/readRefusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));

readRefusalTable(["an error status with a detail", "an error status with an error", "an error status with a status line"]);
