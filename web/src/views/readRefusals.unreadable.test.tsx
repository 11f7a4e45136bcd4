// A read whose answer is cut short or never comes is told in plain words, never as the transport's text (the table is test/readRefusalTable).
import { vi } from "vitest";
import { readRefusalTable } from "../test/readRefusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));

readRefusalTable(["JSON cut short", "an error status with a list cut short", "no answer"]);
