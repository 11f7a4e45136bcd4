import { describe, expect, it } from "vitest";
import { initI18n } from "../i18n";
import { HttpStatusError } from "../platform";
import { actionErrorText, requestFailureText } from "./actionError";

initI18n("en");

describe("a failed action told to the user", () => {
  it.each<[string, unknown, string]>([
    ["an error status with the service's reason", new HttpStatusError(500, '{"detail": "the disk is full"}'), "the disk is full"],
    ["an error status in plain text", new HttpStatusError(503, "restarting"), "restarting"],
    ["an error status with a page of a proxy's", new HttpStatusError(502, "<html><h1>502 Bad Gateway</h1></html>", "Bad Gateway"), "The service answered with an error. Please retry in a moment."],
    ["no answer", new TypeError("Failed to fetch"), "The service could not be reached. Check that it is running, then retry."],
  ])("says %s in the user's words, never the transport's", (_name, error, words) => {
    expect(actionErrorText(error)).toBe(words);
    expect(requestFailureText("The settings were not saved", error)).toBe(`The settings were not saved: ${words}`);
  });
});
