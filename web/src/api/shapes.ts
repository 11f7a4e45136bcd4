// Building blocks for answer shapes: a missing field takes the fallback its reader
// already used and a mistyped one fails the answer. A list answer without its list is a
// failed read, never an empty list; a list inside a record the page shows loses only its
// unfit rows.
import { z } from "zod";

function keptRows<S extends z.ZodType>(item: S, rows: unknown[]): z.output<S>[] {
  return rows.flatMap((row) => {
    const result = item.safeParse(row);
    return result.success ? [result.data as z.output<S>] : [];
  });
}

/**
 * The list a view shows: its rows are checked one by one and bad ones left out, but a list of
 * which no row fits is a wrong answer, not an empty one, and fails; so does an answer whose list
 * is missing or null (an object where the list should be is no list at all).
 */
export function answerList<S extends z.ZodType>(item: S) {
  return z.array(z.unknown()).transform((rows, context) => {
    const kept = keptRows(item, rows);
    if (rows.length > 0 && kept.length === 0) {
      context.addIssue({ code: "custom", message: "no row has the expected shape" });
      return z.NEVER;
    }
    return kept;
  });
}

/**
 * A list inside a record the page shows (a question's options, a message's artifacts, a task's
 * steps): missing or null reads as empty, a row that does not fit is left out, and the list fails
 * (and with it the record) only when none of its rows fits or it is no list at all. Never the list
 * a list answer is read for: that is `answerList`.
 */
export function shownList<S extends z.ZodType>(item: S) {
  return answerList(item)
    .nullish()
    .transform((rows): z.output<S>[] => rows ?? []);
}

/** A text field that may be missing or null (then `fallback`). */
export function textField(fallback = "") {
  return z
    .string()
    .nullish()
    .transform((value) => value ?? fallback);
}

/** A number field that may be missing or null (then `fallback`). */
export function numberField(fallback = 0) {
  return z
    .number()
    .nullish()
    .transform((value) => value ?? fallback);
}

/** A flag that may be missing or null (then `fallback`). */
export function flagField(fallback = false) {
  return z
    .boolean()
    .nullish()
    .transform((value) => value ?? fallback);
}

/** An optional text: missing or null reads as undefined. */
export const optText = z
  .string()
  .nullish()
  .transform((value) => value ?? undefined);

/** An optional number: missing or null reads as undefined. */
export const optNumber = z
  .number()
  .nullish()
  .transform((value) => value ?? undefined);

/** An optional flag: missing or null reads as undefined. */
export const optFlag = z
  .boolean()
  .nullish()
  .transform((value) => value ?? undefined);

/** Any JSON object (a record of unknown values); lists, null and scalars fail. */
export const anyObject = z.record(z.string(), z.unknown());

/** An answer whose body is not read beyond being JSON. */
export const anyJson = z.unknown();

/** Optional fields that read a mistyped value as missing (for fields a view only shows when present). */
export const maybe = {
  text: optText.catch(undefined),
  number: optNumber.catch(undefined),
  flag: optFlag.catch(undefined),
  /** A time as text or number. */
  time: z.union([z.string(), z.number()]).optional().catch(undefined),
  object: anyObject.optional().catch(undefined),
};

/** A text field that also takes a number or flag as its text; missing or null reads as `fallback`. */
export function scalarText(fallback = "") {
  return z
    .union([z.string(), z.number(), z.boolean()])
    .nullish()
    .transform((value) => (value === undefined || value === null ? fallback : String(value)));
}

/** A shown list of texts (see `shownList`); numbers and flags read as their text. */
export const textList = shownList(z.union([z.string(), z.number(), z.boolean()]).transform(String));
