// The service's own words for a failure, as its answer gives them: the `detail`, `error` or
// `message` of a JSON body (a list of validation problems says each one's `msg`), or a short
// plain text. What is not words (an HTML page, JSON without such a field) gives none: the user
// is never shown the transport's text or raw JSON.

const WORD_FIELDS = ["detail", "error", "message"] as const;
/** Longer words are cut: a toast or an inline line has room for a reason, not a report. */
const MOST = 300;

const cut = (text: string) => (text.length > MOST ? `${text.slice(0, MOST)}…` : text);

function wordsOf(value: unknown, depth: number): string {
  if (typeof value === "string") return value.trim();
  if (depth > 2 || typeof value !== "object" || value === null) return "";
  if (Array.isArray(value)) {
    return value
      .map((item) => (typeof item === "object" && item !== null && "msg" in item ? wordsOf((item as { msg: unknown }).msg, depth + 1) : wordsOf(item, depth + 1)))
      .filter(Boolean)
      .join("; ");
  }
  return reasonIn(value as Record<string, unknown>, depth + 1);
}

function reasonIn(record: Record<string, unknown>, depth: number): string {
  for (const field of WORD_FIELDS) {
    const words = wordsOf(record[field], depth);
    if (words) return words;
  }
  return "";
}

/** The service's reason in a JSON answer (`detail`, `error`, `message`), or "". */
export function reasonInAnswer(answer: unknown): string {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return "";
  return cut(reasonIn(answer as Record<string, unknown>, 0));
}

/** The service's reason in the text of an error answer's body, or "". */
export function reasonInBody(body: string): string {
  const text = body.trim();
  if (!text) return "";
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    // plain text is the service's words when it is short and no markup
    return /^[<{[]/.test(text) || text.length > MOST ? "" : text;
  }
  return typeof parsed === "string" ? cut(parsed.trim()) : reasonInAnswer(parsed);
}
