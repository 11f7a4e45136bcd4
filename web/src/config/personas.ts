// Personas the agent step offers (the backend's persona template names).
import { z } from "zod";
import { i18n } from "../i18n";

export const PERSONAS = [
  { id: "default", label: "config.agentPersonaDefault" },
  { id: "business", label: "config.agentPersonaBusiness" },
  { id: "tech_expert", label: "config.agentPersonaTech" },
  { id: "butler", label: "config.agentPersonaButler" },
  { id: "girlfriend", label: "config.agentPersonaGirlfriend" },
  { id: "boyfriend", label: "config.agentPersonaBoyfriend" },
  { id: "family", label: "config.agentPersonaFamily" },
  { id: "witty_steward", label: "config.agentPersonaWittyAide" },
] as const;

export const CUSTOM_PERSONA = "custom";

export function isKnownPersona(id: string): boolean {
  return PERSONAS.some((persona) => persona.id === id);
}

export interface ReviewNumbers {
  deleted: number;
  updated: number;
  merged: number;
  kept: number;
  errors: number;
}

/** The numbers of a memory review answer, under `review` or at the top level; null when absent. */
export function reviewNumbers(answer: unknown): ReviewNumbers | null {
  return nestedReviewShape.safeParse(answer).data?.review ?? numbersShape.safeParse(answer).data ?? null;
}

const count = z.number().catch(0);
/** Numbers are there when `deleted` is a number; the others read as 0 when they are not. */
const numbersShape = z.object({ deleted: z.number(), updated: count, merged: count, kept: count, errors: count }) satisfies z.ZodType<ReviewNumbers>;
const nestedReviewShape = z.object({ review: numbersShape });

/** What a memory review did, in the user's language: the errors only when there were some. */
export function reviewSummary(numbers: ReviewNumbers): string {
  const summary = i18n.t("memory.reviewDone", { ...numbers });
  return numbers.errors > 0 ? i18n.t("memory.reviewDoneErrors", { summary, errors: numbers.errors }) : summary;
}
