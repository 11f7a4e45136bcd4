// The backend calls of the identity view.
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { flagField, scalarText, textList } from "../../api/shapes";
import { identityFilesShape } from "./identityModel";
import { timeLimit } from "../../platform/timeLimit";

const COMPILE_TIMEOUT_MS = 60_000;

/** What a check of an identity file found. */
export const validationShape = z.object({ errors: textList, warnings: textList });

export const identityApi = (base: string) => ({
  list: async () => (await fetchJson(`${base}/api/identity/files`, identityFilesShape)).files,
  // the text is saved back whole: an answer without it is a failed read, never an empty file
  read: async (name: string) =>
    (await fetchJson(`${base}/api/identity/file?name=${encodeURIComponent(name)}`, z.object({ content: z.string() }))).content,
  validate: (name: string, content: string) =>
    sendWriteDecoded(`${base}/api/identity/validate`, validationShape, { body: { name, content } }),
  save: async (name: string, content: string) =>
    (await sendWriteDecoded(`${base}/api/identity/file`, z.object({ saved: flagField() }), { method: "PUT", body: { name, content, force: true } }))
      .saved,
  reload: () => sendWrite(`${base}/api/identity/reload`),
  compile: async (mode: "llm" | "rules") => {
    const answer = await sendWriteDecoded(`${base}/api/identity/compile?mode=${mode}`, z.object({ mode_used: scalarText() }), {
      signal: timeLimit(COMPILE_TIMEOUT_MS),
    });
    return answer.mode_used;
  },
});
