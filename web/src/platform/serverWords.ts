// The service's own words for a failure, as its answer gives them: the `detail`, `error` or
// `message` of a JSON body (a list of validation problems says each one's `msg`), or a short
// plain text, without control characters. What is not words (an HTML page, JSON without such a
// field) gives none: the user is never shown the transport's text, raw JSON or markup.

const WORD_FIELDS = ["detail", "error", "message"] as const;
/** Longer words are cut: a toast or an inline line has room for a reason, not a report. */
const MOST = 300;

const cut = (text: string) => (text.length > MOST ? `${text.slice(0, MOST)}…` : text);

// escape sequences (colours of a terminal's log) go whole; other control characters go, line breaks and tabs stay
const ESCAPES = /\u001b\[[0-9;?]*[ -/]*[@-~]|\u001b[@-_]/g;
const CONTROLS = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g;

/** The words in a text the service sent: JSON text is read for its words, markup and cut-off JSON are none. */
function wordsOfText(raw: string, depth: number): string {
  const text = raw.replace(ESCAPES, "").replace(CONTROLS, "").trim();
  if (/^[{["]/.test(text)) {
    try {
      return wordsOf(JSON.parse(text), depth + 1);
    } catch {
      // "[Errno 28] No space left on device" is words; an object cut short is not
      return text.startsWith("{") ? "" : text;
    }
  }
  return text.startsWith("<") ? "" : text;
}

function wordsOf(value: unknown, depth: number): string {
  if (depth > 8) return "";
  if (typeof value === "string") return wordsOfText(value, depth);
  if (typeof value !== "object" || value === null) return "";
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

/** The service's reason in the text of an error answer's body, or "": a long plain text is a report, not a reason. */
export function reasonInBody(body: string): string {
  const words = wordsOfText(body, 0);
  return words === body.trim() && words.length > MOST ? "" : cut(words);
}
