// What a reply shows beside its text, as the stream sends it and the backend's history keeps it:
// a question to the user, a plan, artifacts and the summary of its reasoning. Each list in them
// loses only its unfit rows.
import { z } from "zod";
import { maybe, shownList } from "../../api/shapes";
import type { AskUserPrompt, ChainSummaryItem, ChatArtifact, TodoPlan } from "./types";

const idText = z.union([z.string(), z.number()]).transform(String);

const askOption = z.object({ id: idText, label: z.string().catch("") });

/** A question to the user: its options, or several questions with options of their own. */
const askShape = z.object({
  question: z.string().catch(""),
  options: shownList(askOption),
  questions: shownList(
    z.object({ id: idText, prompt: z.string().catch(""), options: shownList(askOption), allow_multiple: maybe.flag }),
  ),
  allow_multiple: maybe.flag,
  answered: maybe.flag,
  answer: maybe.text,
});

/** The question as the page keeps it; one that allows several answers without questions becomes one such question. */
export const askUserShape = askShape.transform(({ question, options, questions, allow_multiple, answered, answer }): AskUserPrompt => {
  const prompt: AskUserPrompt = { question };
  if (options.length) prompt.options = options;
  if (questions.length) prompt.questions = questions.map(({ options: choices, ...rest }) => (choices.length ? { ...rest, options: choices } : rest));
  else if (allow_multiple === true && options.length) {
    prompt.questions = [{ id: "__single__", prompt: question, options, allow_multiple: true }];
  }
  if (answered !== undefined) prompt.answered = answered;
  if (answer !== undefined) prompt.answer = answer;
  return prompt;
});

/** A plan as the stream sends it: its summary may be any JSON (shown as JSON text). */
export const planShape = z.object({
  taskSummary: z.unknown().optional(),
  status: maybe.text,
  steps: shownList(
    z.object({ id: idText.optional().catch(undefined), description: maybe.text, status: maybe.text, result: z.unknown().optional() }),
  ),
}) satisfies z.ZodType<TodoPlan>;

export const artifactShape = z.object({
  artifact_type: z.string().catch(""),
  file_url: z.string(),
  path: maybe.text,
  name: maybe.text,
  caption: maybe.text,
  size: maybe.number,
}) satisfies z.ZodType<ChatArtifact>;

/** One agent iteration of a stored reply: its thinking, the tools it ran, a compression of its context. */
export const chainItemShape = z.object({
  iteration: maybe.number,
  thinking_preview: maybe.text,
  thinking_duration_ms: maybe.number,
  tools: shownList(z.object({ name: z.string(), input_preview: maybe.text, result_preview: maybe.text })),
  context_compressed: z
    .object({ before_tokens: z.number().catch(0), after_tokens: z.number().catch(0) })
    .optional()
    .catch(undefined),
}) satisfies z.ZodType<ChainSummaryItem>;
