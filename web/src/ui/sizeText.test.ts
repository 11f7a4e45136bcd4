import { describe, expect, it } from "vitest";
import { sizeText, sizeTextOfMb } from "./sizeText";

describe("sizeText", () => {
  it.each([
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KiB"],
    [1536, "1.5 KiB"],
    [5000, "4.88 KiB"],
    [40 * 1024, "40 KiB"],
    [1024 * 1024 - 100, "1 MiB"],
    [64 * 1024 * 1024, "64 MiB"],
    [1024 ** 3, "1 GiB"],
    [5120 * 1024 ** 3, "5120 GiB"],
  ])("%d bytes read %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));

  it.each([
    [0.04, "41 KiB"],
    [1023, "1023 MiB"],
    [1024, "1 GiB"],
    [2560, "2.5 GiB"],
  ])("%d MiB read %s", (mb, text) => expect(sizeTextOfMb(mb)).toBe(text));

  it("a size that cannot be one shows nothing", () => {
    expect(sizeText(Number.NaN)).toBe("");
    expect(sizeText(-1)).toBe("");
    expect(sizeText(undefined)).toBe("");
  });
});
