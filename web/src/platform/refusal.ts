// Whether an answer of the service says it did not do what was asked, and in which words. One
// judgement for the page's writes, its sign-in and the reads that show a failure: an explicit
// success wins; an explicit failure refuses; an `error` refuses only when it holds words.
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

const SUCCESS_STATES = ["ok", "success"];
const FAILURE_STATES = ["error", "failed", "fail", "failure"];

/** Whether the `status` of `record` is one of `states`, in any case ("OK", "Error"). */
const statusIn = (record: Record<string, unknown>, states: readonly string[]) =>
  typeof record.status === "string" && states.includes(record.status.trim().toLowerCase());

const isRecord = (answer: unknown): answer is Record<string, unknown> => typeof answer === "object" && answer !== null && !Array.isArray(answer);

/** Whether `answer` says it succeeded: `ok` or `success` true, or a `status` of success. */
export function saysSucceeded(answer: unknown): boolean {
  return isRecord(answer) && (answer.ok === true || answer.success === true || statusIn(answer, SUCCESS_STATES));
}

/** An answer that says it failed: `ok` or `success` false, or a `status` of failure. */
function saysFailed(record: Record<string, unknown>): boolean {
  return record.ok === false || record.success === false || statusIn(record, FAILURE_STATES);
}

/** The fields of an answer that is nothing but a failure report. */
const REPORT_FIELDS = new Set(["error", "detail", "message", "code", "type", "errors", "trace", "traceback"]);

/**
 * Whether `answer` says outright that the request failed: `ok` or `success` false, or nothing but
 * an error in words (beside its code or detail). No state of a thing an answer reports reads so,
 * unlike a `status` of "error" (a job's state, say).
 */
export function refusedOutright(answer: unknown): boolean {
  if (!isRecord(answer)) return false;
  const record = answer;
  if (saysSucceeded(record)) return false;
  if (record.ok === false || record.success === false) return true;
  return saysWords(record.error) && Object.keys(record).every((key) => REPORT_FIELDS.has(key));
}

/**
 * The service's words when `answer` says the request failed (`ok` or `success` false, `status`
 * "error" or "failed", or an `error` in words without a word of success), else null. A success it
 * states wins over an `error` it carries beside it (a warning, an empty `{}`). Without words of its
 * own, a refusal says `otherwise`.
 */
export function refusalOf(answer: unknown, otherwise = i18n.t("load.refused")): string | null {
  if (!isRecord(answer)) return null;
  const record = answer;
  if (saysSucceeded(record)) return null;
  if (!saysFailed(record) && !saysWords(record.error)) return null;
  return reasonInAnswer(record) || otherwise;
}
