// The backend calls of the identity view.
import { z } from "zod";
import { fetchJson, sendRequest } from "../../api/decode";
import { flagField, scalarText, textList } from "../../api/shapes";
import { identityFilesShape } from "./identityModel";
import { timeLimit } from "../../platform/timeLimit";

const COMPILE_TIMEOUT_MS = 60_000;

const jsonInit = (method: string, body: unknown): RequestInit => ({
  method,
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify(body),
});

/** What a check of an identity file found. */
export const validationShape = z.object({ errors: textList, warnings: textList });

export const identityApi = (base: string) => ({
  list: async () => (await fetchJson(`${base}/api/identity/files`, identityFilesShape)).files,
  // the text is saved back whole: an answer without it is a failed read, never an empty file
  read: async (name: string) =>
    (await fetchJson(`${base}/api/identity/file?name=${encodeURIComponent(name)}`, z.object({ content: z.string() }))).content,
  validate: (name: string, content: string) =>
    fetchJson(
      `${base}/api/identity/validate`,
      validationShape,
      jsonInit("POST", { name, content }),
    ),
  save: async (name: string, content: string) =>
    (
      await fetchJson(
        `${base}/api/identity/file`,
        z.object({ saved: flagField() }),
        jsonInit("PUT", { name, content, force: true }),
      )
    ).saved,
  reload: () => sendRequest(`${base}/api/identity/reload`, { method: "POST" }),
  compile: async (mode: "llm" | "rules") => {
    const answer = await fetchJson(`${base}/api/identity/compile?mode=${mode}`, z.object({ mode_used: scalarText() }), {
      method: "POST",
      signal: timeLimit(COMPILE_TIMEOUT_MS),
    });
    return answer.mode_used;
  },
});
