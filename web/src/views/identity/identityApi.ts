// The backend calls of the identity view.
import { z } from "zod";
import { decodeAnswer, fetchJson } from "../../api/decode";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { scalarText, textList } from "../../api/shapes";
import { saysSucceeded } from "../../platform";
import { identityFilesShape } from "./identityModel";
import { timeLimit } from "../../platform/timeLimit";

const COMPILE_TIMEOUT_MS = 60_000;

const savedShape = z.object({ saved: z.boolean().nullish() });

/** What a check of an identity file found. */
export const validationShape = z.object({ errors: textList, warnings: textList });

export const identityApi = (base: string) => ({
  list: async () => (await fetchJson(`${base}/api/identity/files`, identityFilesShape)).files,
  // the text is saved back whole: an answer without it is a failed read, never an empty file
  read: async (name: string) =>
    (await fetchJson(`${base}/api/identity/file?name=${encodeURIComponent(name)}`, z.object({ content: z.string() }))).content,
  validate: (name: string, content: string) =>
    sendWriteDecoded(`${base}/api/identity/validate`, validationShape, { body: { name, content } }),
  // `saved` says whether it saved; without it, an answer that says it succeeded did
  save: async (name: string, content: string) => {
    const answer = await sendWriteDecoded(`${base}/api/identity/file`, z.unknown(), { method: "PUT", body: { name, content, force: true } });
    return decodeAnswer("/api/identity/file", savedShape, answer).saved ?? saysSucceeded(answer);
  },
  reload: () => sendWrite(`${base}/api/identity/reload`),
  compile: async (mode: "llm" | "rules") => {
    const answer = await sendWriteDecoded(`${base}/api/identity/compile?mode=${mode}`, z.object({ mode_used: scalarText() }), {
      signal: timeLimit(COMPILE_TIMEOUT_MS),
    });
    return answer.mode_used;
  },
});
