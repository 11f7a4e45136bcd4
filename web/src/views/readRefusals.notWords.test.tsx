// A read the service refuses is told in words: every read of the inventory, answered with an error status whose body is a coloured trace behind a terminal's title, or the status's phrase alone.
import { vi } from "vitest";
import { readRefusalTable } from "../test/readRefusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));

readRefusalTable(["an error status with a coloured trace behind a terminal's title", "an error status with its phrase alone"]);
