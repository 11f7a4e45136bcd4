// The backend's answer to an endpoint save, judged one way wherever an endpoint is saved (the
// editor, the onboarding's setup run): a conflict or an error it states is a refusal in the
// service's own words, or in the user's words where it gave none.
import { z } from "zod";
import { decodeAnswer } from "../api/decode";
import { maybe } from "../api/shapes";
import { i18n } from "../i18n";
import { reasonInAnswer, Refused } from "../platform";

const saveAnswerShape = z.object({
  status: maybe.text,
  endpoint: z.object({ api_key_env: maybe.text }).optional().catch(undefined),
});

export type EndpointSaveAnswer = z.output<typeof saveAnswerShape>;

/** The save's answer; a conflict or an error it states fails it as a refusal. */
export function checkEndpointSaveAnswer(answer: unknown): EndpointSaveAnswer {
  const body = decodeAnswer("/api/config/save-endpoint", saveAnswerShape, answer);
  if (body.status === "conflict") throw new Refused(reasonInAnswer(answer) || i18n.t("llm.configConflict"));
  if (body.status === "error") throw new Refused(reasonInAnswer(answer) || i18n.t("load.refused"));
  return body;
}
