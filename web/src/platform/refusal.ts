// Whether an answer of the service says it did not do what was asked, and in which words. One
// judgement for the page's writes, its sign-in and the reads that show a failure: an explicit
// success wins (`ok` or `success` true in any type, a status of success); an explicit failure
// refuses (false in any type, a status of failure); an `error` refuses when it is true or holds
// words, and a word that says there is no error ("None", "null") is none.
import { i18n } from "../i18n";
import { reasonInAnswer, saysWords } from "./serverWords";

/** A request the service refused: its message is the service's own words, or `otherwise` where it gave none. */
export class Refused extends Error {
  constructor(
    /** The service's own words; "" where it gave none. */
    readonly words: string,
    /** The error status it answered with; null for a 2xx answer that said it failed. */
    readonly status: number | null = null,
    otherwise = i18n.t("load.refused"),
  ) {
    super(words || otherwise);
    this.name = "Refused";
  }
}

const SUCCESS_STATES = ["ok", "success", "succeeded"];
const FAILURE_STATES = ["error", "failed", "fail", "failure"];
const TRUE_WORDS = ["true", "yes", "1"];
const FALSE_WORDS = ["false", "no", "0"];

const isRecord = (answer: unknown): answer is Record<string, unknown> => typeof answer === "object" && answer !== null && !Array.isArray(answer);

/** A flag said in any type (true, "true", "True", 1, "1"): true, false, or null when `value` is none. */
function flag(value: unknown): boolean | null {
  if (typeof value === "boolean") return value;
  if (value === 1 || value === 0) return value === 1;
  if (typeof value !== "string") return null;
  const word = value.trim().toLowerCase();
  return TRUE_WORDS.includes(word) ? true : FALSE_WORDS.includes(word) ? false : null;
}

/** A `status` said as a word in any case ("OK", "Error"), or as an HTTP status (200, "502"). */
function statusSays(status: unknown): "succeeded" | "failed" | null {
  const word = typeof status === "string" ? status.trim().toLowerCase() : typeof status === "number" ? String(status) : "";
  if (SUCCESS_STATES.includes(word) || /^2\d\d$/.test(word)) return "succeeded";
  if (FAILURE_STATES.includes(word) || /^[45]\d\d$/.test(word)) return "failed";
  return null;
}

/** Whether `answer` says it succeeded: `ok` or `success` true in any type, or a `status` of success. */
export function saysSucceeded(answer: unknown): boolean {
  return isRecord(answer) && (flag(answer.ok) === true || flag(answer.success) === true || statusSays(answer.status) === "succeeded");
}

/** Whether `ok` or `success` is false, in any type: the answer says outright that it failed. */
const saysNotOk = (record: Record<string, unknown>) => flag(record.ok) === false || flag(record.success) === false;

/** Whether an `error` says there is one: true in any type, or words (not "None" nor "null"). */
const errorSaid = (error: unknown) => {
  const said = flag(error);
  return said ?? saysWords(error);
};

/** An answer that says it failed: `ok` or `success` false, a `status` of failure, or an `error` said. */
function saysFailed(record: Record<string, unknown>): boolean {
  return saysNotOk(record) || statusSays(record.status) === "failed" || errorSaid(record.error);
}

/** The fields of an answer that is nothing but a failure report. */
const REPORT_FIELDS = new Set(["error", "detail", "message", "msg", "code", "type", "errors", "trace", "traceback"]);

/**
 * Whether `answer` says outright that the request failed: `ok` or `success` false, or nothing but
 * an error (beside its words, code or detail). No state of a thing an answer reports reads so,
 * unlike a `status` of "error" (a job's state, say).
 */
export function refusedOutright(answer: unknown): boolean {
  if (!isRecord(answer) || saysSucceeded(answer)) return false;
  if (saysNotOk(answer)) return true;
  return errorSaid(answer.error) && Object.keys(answer).every((key) => REPORT_FIELDS.has(key));
}

/**
 * The service's words when `answer` says the request failed, else null. A success it states wins
 * over an `error` it carries beside it (a warning, an empty `{}`). Its words are those of its
 * `detail`, `error`, `message` or `msg` (a `true` error's reason is the message beside it);
 * without words of its own, a refusal says `otherwise`.
 */
export function refusalOf(answer: unknown, otherwise = i18n.t("load.refused")): string | null {
  if (!isRecord(answer) || saysSucceeded(answer) || !saysFailed(answer)) return null;
  return reasonInAnswer(answer) || otherwise;
}
