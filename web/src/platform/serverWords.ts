// The service's own words for a failure, as its answer gives them: the `detail`, `error`,
// `message` or `msg` of a JSON body (a list of validation problems says each one's `msg`), or a
// short plain text, without control characters; JSON or a Python value after a prefix says what
// its own words say. What is not words gives none: an HTML page (alone or after a prefix), JSON
// without such a field or cut short, a status line, a terminal's title or colour codes, a trace or
// a long report, a word that says there is no error ("None", "null"). The user is never shown the
// transport's text, raw JSON, a Python value or markup.
import { readPythonLiteral } from "./pythonLiteral";

const WORD_FIELDS = ["detail", "error", "message", "msg", "errors"] as const;
/** Longer words are cut: a toast or an inline line has room for a reason, not a report. */
const MOST = 300;
/** A text of more lines than this, and longer than a reason, is a report. */
const MOST_LINES = 3;

const cut = (text: string) => (text.length > MOST ? `${text.slice(0, MOST)}…` : text);

// A terminal's command strings (a window title, a link, device controls) go with what they carry,
// to their end or, left open, to the end of the text; then the other escape sequences (colours);
// then the other control characters (line breaks and tabs stay).
const COMMAND_STRINGS = /(?:\u001b[\]P^_X]|[\u0090\u0098\u009d\u009e\u009f])[\s\S]*?(?:\u0007|\u001b\\|\u009c|$)/g;
const ESCAPES = /\u001b\[[0-?]*[ -/]*[@-~]|\u009b[0-?]*[ -/]*[@-~]|\u001b[!-/]*[0-~]/g;
const CONTROLS = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g;

/** What a terminal would show of `raw`: no command strings, escape sequences or control characters. */
function withoutControls(raw: string): string {
  return raw.replace(COMMAND_STRINGS, "").replace(ESCAPES, "").replace(CONTROLS, "");
}

/** "HTTP/1.1 502 Bad Gateway", "HTTP 500: …", "HTTP Error 503. …" or a bare "502 Bad Gateway": the transport's, not the service's. */
const STATUS_LINE = /^(?:HTTP(?:\/\d(?:\.\d)?)?\s*(?:Error\b)?\s*:?\s*\d{3}\b|\d{3}(?:\s+[A-Z][A-Za-z-]*)*$)/;
/** The reason phrases of the error statuses (and of the proxies in front of a service). */
const REASON_PHRASES = [
  "Bad Request", "Unauthorized", "Payment Required", "Forbidden", "Not Found", "Method Not Allowed", "Not Acceptable",
  "Proxy Authentication Required", "Request Time-?out", "Conflict", "Gone", "Length Required", "Precondition Failed",
  "Payload Too Large", "Request Entity Too Large", "URI Too Long", "Request-URI Too Large", "Unsupported Media Type",
  "Range Not Satisfiable", "Expectation Failed", "Misdirected Request", "Unprocessable (?:Entity|Content)", "Locked",
  "Failed Dependency", "Too Early", "Upgrade Required", "Precondition Required", "Too Many Requests",
  "Request Header Fields Too Large", "Unavailable For Legal Reasons", "Internal Server Error", "Not Implemented",
  "Bad Gateway", "Service (?:Temporarily )?Unavailable", "Gateway Time-?out", "HTTP Version Not Supported",
  "Insufficient Storage", "Loop Detected", "Network Authentication Required", "Web Server Is Down",
  "Connection Timed Out", "Origin Is Unreachable", "A Timeout Occurred",
].join("|");
/**
 * A status alone, said any way ("Bad Gateway", "Error 502: Bad Gateway", "Status: 503 Service
 * Unavailable"): no reason of the service's. A phrase as the transport writes it, so a service's
 * own "locked" stays its words.
 */
const STATUS_ALONE = new RegExp(`^(?:(?:HTTP\\s+)?(?:[Ee]rror|ERROR|[Ss]tatus)\\s*:?\\s*)?(?:\\d{3}\\s*[-:.]?\\s*)?(?:${REASON_PHRASES})?\\s*[.!]?$`);
/** A value that holds no words: a number, a flag, or a word that says there is nothing (Python's None included). */
const NO_WORDS = /^(?:null|none|nil|undefined|true|false|n\/a|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)$/i;
/** A word that says there is no error: none of a reason. */
const NO_ERROR = /^(?:no errors?|无(?:错误)?|没有错误)[.!。]?$/i;
/** Where JSON text or a Python value begins inside a text (after a prefix of the transport's or a logger's). */
const INNER_VALUE = /\{\s*["']|\[\s*\{/;
/** An element of a page: what follows is markup, never words. */
const MARKUP = /<(?:!doctype\b|!--|\/?(?:html|head|body|title|meta|link|script|style|div|span|p|br|hr|h[1-6]|pre|center|b|i|em|strong|a|table|tr|td|ul|ol|li|img|form|noscript|iframe)\b[^<>]*>)/i;
/** A text ending as the lead-in to what followed it ("upstream said:", "Error code: 502 -"). */
const LEAD_IN = /[:：\-–—=>]\s*$/;
/** How a trace looks in the languages a backend is written in. */
const TRACE = /Traceback \(most recent call last\)|^\s*File ".*", line \d+|^\s+at \S.*:\d+\)?\s*$|Exception in thread |^goroutine \d+ \[|^thread '[^']*' panicked at /m;
/** JSON text: an object, a list of values, or a string. */
const JSON_START = /^(?:\{|\[\s*(?:[{["\]]|-?\d+(?:\.\d+)?\s*[,\]]|true\b|false\b|null\b|$)|")/;

/** A quoted text closed by a quote of its own (not one escaped inside it). */
const CLOSED_QUOTE = /^"(?:[^"\\]|\\.)*"/;

const firstLine = (text: string) => text.split("\n", 1)[0].trim();
const lineCount = (text: string) => text.split("\n").filter((line) => line.trim()).length;

/** Whether a clean text is a report rather than a reason: a trace, or a long text of many lines. */
const isReport = (text: string) => TRACE.test(text) || (text.length > MOST && lineCount(text) > MOST_LINES);

/** Whether a clean text says nothing: a value without words, or that there is no error. */
const saysNothing = (text: string) => NO_WORDS.test(text) || NO_ERROR.test(text);

/** The words in a text the service sent: JSON text is read for its words; what is not words gives "". */
function wordsOfText(raw: string, depth: number): string {
  const text = withoutControls(raw).trim();
  if (!text || text.startsWith("<") || STATUS_LINE.test(firstLine(text)) || STATUS_ALONE.test(text) || saysNothing(text)) return "";
  if (JSON_START.test(text)) {
    try {
      return wordsOf(JSON.parse(text), depth + 1);
    } catch {
      // a Python value printed whole says its words; JSON cut short says none
      const value = readPythonLiteral(text);
      if (value !== undefined) return wordsOf(value, depth + 1);
      // "[Errno 28] No space left on device" and '"name" is required' are words; JSON cut short is not
      if (!text.startsWith('"') || !CLOSED_QUOTE.test(text)) return "";
    }
  }
  // JSON or a Python value after a prefix ("Error code: 401 - {'error': …}") says what its own words say, or nothing
  const inner = INNER_VALUE.exec(text);
  if (inner) return wordsOfText(text.slice(inner.index), depth + 1);
  // a page after a prefix ("upstream said: <html>…"): the words before it, unless they only led in to it
  const markup = MARKUP.exec(text);
  if (markup) {
    const before = text.slice(0, markup.index).trim();
    return LEAD_IN.test(before) ? "" : wordsOfText(before, depth + 1);
  }
  return isReport(text) ? "" : text;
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

/**
 * Whether `value` says something in words: a text with a letter in it other than one that says
 * there is nothing ("None", "null", "no error"), or a record or list holding such words.
 */
export function saysWords(value: unknown): boolean {
  if (typeof value === "string") {
    const text = withoutControls(value).trim();
    return /\p{L}/u.test(text) && !saysNothing(text);
  }
  return typeof value === "object" && value !== null && wordsOf(value, 0) !== "";
}

/** The service's reason in a JSON answer (`detail`, `error`, `message`), or "". */
export function reasonInAnswer(answer: unknown): string {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return "";
  return cut(reasonIn(answer as Record<string, unknown>, 0));
}

/** The service's reason in the text of an error answer's body, or "": a long plain text is a report, not a reason. */
export function reasonInBody(body: string): string {
  const words = wordsOfText(body, 0);
  return !JSON_START.test(withoutControls(body).trim()) && words.length > MOST ? "" : cut(words);
}
