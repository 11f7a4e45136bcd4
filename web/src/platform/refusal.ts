// Whether an answer of the service says it did not do what was asked, and in which words. One
// judgement for the page's writes, its sign-in and the reads that show a failure: an explicit
// success wins (`ok` or `success` true in any type, a status of success); an explicit failure
// refuses (false in any type, a status of failure, the outcome it wraps said to have failed); an
// `error` or `errors` refuses when it is true, holds words or an error status's code, and a word
// that says there is no error ("None", "null") is none.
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

/** A `status` said as a word in any case ("OK", "Error"), or as an HTTP status (200, "502"): how it ended, or null. */
export function statusSays(status: unknown): "succeeded" | "failed" | null {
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

/** A code of an error status (401, "502"). */
const ERROR_CODE = /^[45]\d\d$/;
/** How deep an error's own values are looked into. */
const MOST_DEPTH = 8;

/**
 * Whether an `error` says there is one: true in any type, words (not "None" nor
 * "null"), the code of an error status, or a record or list holding any of these (`{code: 401}`,
 * `{type: "invalid_request_error"}`, `["name taken"]`). Empty, false, 0 and a word that says there
 * is no error say none.
 */
function errorSaid(error: unknown, depth = 0): boolean {
  if (depth > MOST_DEPTH) return false;
  const said = flag(error);
  if (said !== null) return said;
  if (typeof error === "number") return ERROR_CODE.test(String(error));
  if (typeof error === "string") return saysWords(error) || ERROR_CODE.test(error.trim());
  if (Array.isArray(error)) return error.some((item) => errorSaid(item, depth + 1));
  return isRecord(error) && Object.values(error).some((value) => errorSaid(value, depth + 1));
}

/** The fields of an answer that is nothing but a failure report. */
const REPORT_FIELDS = new Set(["error", "detail", "message", "msg", "code", "type", "errors", "trace", "traceback"]);
const onlyReports = (record: Record<string, unknown>) => Object.keys(record).every((key) => REPORT_FIELDS.has(key));

/** An `errors` said: words, or a list or record holding an error said (a number there is a count). */
const errorsSaid = (errors: unknown) => (typeof errors === "string" ? saysWords(errors) : typeof errors === "object" && errorSaid(errors));

/** A `detail` that lists the problems of a request (a validation's `[{loc, msg, type}]`). */
const listsProblems = (detail: unknown) => Array.isArray(detail) && detail.some((item) => isRecord(item) && saysWords(item.msg));

/**
 * Whether an answer carries an error: an `error` said, or, in an answer that is nothing but a
 * report (no result, no findings of a check beside it), `errors` said or a `detail` of problems.
 */
const carriesError = (record: Record<string, unknown>) =>
  errorSaid(record.error) || (onlyReports(record) && (errorsSaid(record.errors) || listsProblems(record.detail)));

/** An answer that says it failed: `ok` or `success` false, a `status` of failure, or an error it carries. */
function saysFailed(record: Record<string, unknown>): boolean {
  return saysNotOk(record) || statusSays(record.status) === "failed" || carriesError(record);
}

/** Where an answer may wrap the outcome it reports (`{result: {ok: false}}`). */
const WRAPPERS = ["result", "data"] as const;

/** The wrapped outcome that says outright it failed, when the answer itself says neither way. */
function failedWithin(record: Record<string, unknown>): Record<string, unknown> | undefined {
  if (saysFailed(record)) return undefined;
  return WRAPPERS.map((field) => record[field]).find((inner): inner is Record<string, unknown> => isRecord(inner) && !saysSucceeded(inner) && saysNotOk(inner));
}

/** Whether a whole answer that is no record says it failed: `false`, or a word of failure ("error", "False"). */
function saidFailedAlone(answer: unknown): boolean {
  if (typeof answer === "boolean") return !answer;
  return typeof answer === "string" && (flag(answer) === false || statusSays(answer) === "failed");
}

/**
 * Whether `answer` says outright that the request failed: `ok` or `success` false, or nothing but
 * an error (beside its words, code or detail). No state of a thing an answer reports reads so,
 * unlike a `status` of "error" (a job's state, say) or a record it holds that failed.
 */
export function refusedOutright(answer: unknown): boolean {
  if (!isRecord(answer) || saysSucceeded(answer)) return false;
  if (saysNotOk(answer)) return true;
  return onlyReports(answer) && carriesError(answer);
}

/**
 * The service's words when `answer` says the request failed ("" where it gave none), else null.
 * A success it states wins over an `error` it carries beside it (a warning, an empty `{}`). Its
 * words are those of its `detail`, `error`, `message` or `msg` (a `true` error's reason is the
 * message beside it), or of the outcome it wraps that failed.
 */
export function refusalWords(answer: unknown): string | null {
  if (!isRecord(answer)) return saidFailedAlone(answer) ? "" : null;
  if (saysSucceeded(answer)) return null;
  if (saysFailed(answer)) return reasonInAnswer(answer);
  const inner = failedWithin(answer);
  return inner ? reasonInAnswer(inner) || reasonInAnswer(answer) : null;
}

/** The service's words when `answer` says the request failed, or `otherwise` where it gave none; else null. */
export function refusalOf(answer: unknown, otherwise = i18n.t("load.refused")): string | null {
  const words = refusalWords(answer);
  return words === null ? null : words || otherwise;
}
