// A read answered 2xx by an answer that says it failed is told in the service's words (the table is test/readRefusalTable).
import { vi } from "vitest";
import { readRefusalTable } from "../test/readRefusalTable";

vi.mock("../platform", async (importOriginal) => (await import("../test/pageStandIns")).quietPlatform(importOriginal));

readRefusalTable(["an answer with ok false", "an answer with success false", "an answer that carries an error"]);
