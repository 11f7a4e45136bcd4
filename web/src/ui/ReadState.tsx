// How a view shows a read: a loading line until the first answer, an inline error with
// Retry when the read failed, the view's own empty note when it gave nothing, else the content.
// A failed read never shows as "nothing there"; it says the service's own words where it gave
// some, and the transport's detail is in the log, not here.
import { Loader2, RefreshCw, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { HttpStatusError, isTimeout, Refused } from "../platform";
import { readSucceeded, type Read } from "./useRead";
import "./readState.css";

type FailureKind = "network" | "timeout" | "server" | "answer";

/** What went wrong, in words a user can act on: no answer, none in time, an error answer, or an unreadable one. */
export function failureKind(error: unknown): FailureKind {
  if (error instanceof Error) {
    if (error.name === "AnswerShapeError" || error instanceof SyntaxError) return "answer";
    if (/^HTTP \d{3}\b/.test(error.message) || error.name === "Refused") return "server";
  }
  return isTimeout(error) ? "timeout" : "network";
}

const HINTS: Record<FailureKind, string> = {
  network: "load.failedNetwork",
  timeout: "load.failedTimeout",
  server: "load.failedServer",
  answer: "load.failedAnswer",
};

/** The service's own words in a failure: an error status's reason, or what an answer that said it failed said; "" without. */
export function serviceWordsOf(error: unknown): string {
  if (error instanceof HttpStatusError) return error.reason;
  return error instanceof Refused ? error.words : "";
}

/** The text key that says what went wrong with a failed read. */
export const failureHintKey = (error: unknown) => HINTS[failureKind(error)];

interface FailedProps {
  error: unknown;
  onRetry: () => void;
  busy?: boolean;
  /** The view's own words for the failure, in place of the general ones. */
  title?: string;
  /** The view's own advice, in place of what the failure's kind suggests. */
  advice?: string;
  retryLabel?: string;
}

export function ReadFailed({ error, onRetry, busy = false, title, advice, retryLabel }: FailedProps) {
  const { t } = useTranslation();
  // a time-out is said the one way every view says it, whatever a view's own advice supposes
  if (failureKind(error) === "timeout") advice = undefined;
  const words = serviceWordsOf(error);
  return (
    <div className="read-failed" role="alert">
      <TriangleAlert size={16} aria-hidden />
      <div className="read-failed-text">
        <strong>{title ?? t("load.failed")}</strong>
        {words && <span className="read-failed-words">{words}</span>}
        <span className="whitespace-pre-line">{advice ?? t(failureHintKey(error))}</span>
      </div>
      <button type="button" className="read-retry" disabled={busy} onClick={onRetry}>
        <RefreshCw size={13} className={busy ? "animate-spin" : ""} aria-hidden />
        {retryLabel ?? t("load.retry")}
      </button>
    </div>
  );
}

export function ReadLoading({ text }: { text?: string }) {
  const { t } = useTranslation();
  return (
    <div className="read-loading" role="status">
      <Loader2 size={18} className="animate-spin" aria-hidden />
      {text ?? t("load.loading")}
    </div>
  );
}

/** The failure of `read` with its Retry, or nothing while the latest read went well. */
export function ReadFailure<T>({ read, ...words }: { read: Read<T> } & Pick<FailedProps, "title" | "advice" | "retryLabel">) {
  if (!read.failed) return null;
  return <ReadFailed error={read.error} busy={read.loading} onRetry={() => void read.reload()} {...words} />;
}

/** " (n)" after a heading, only while the latest read went well: a failed read counts nothing. */
export function readCount(read: Pick<Read<unknown>, "data" | "failed">, count: number): string {
  return readSucceeded(read) ? ` (${count})` : "";
}

const listIsEmpty = (data: unknown) => Array.isArray(data) && data.length === 0;

interface ReadStateProps<T> {
  read: Read<T>;
  /** What the view shows when the read gave nothing; a failed read never shows it. */
  empty: ReactNode;
  /** Whether the answer is empty; lists are empty without items. */
  isEmpty?: (data: T) => boolean;
  /** The view's own loading line. */
  loading?: ReactNode;
  /** The view's own words for a failed read. */
  failedTitle?: string;
  children: (data: T) => ReactNode;
}

export function ReadState<T>({ read, empty, isEmpty = listIsEmpty, loading, failedTitle, children }: ReadStateProps<T>) {
  const { data } = read;
  const hasContent = data !== undefined && !isEmpty(data);
  if (read.failed && !hasContent) return <ReadFailure read={read} title={failedTitle} />;
  if (data === undefined) return <>{loading === undefined ? <ReadLoading /> : loading}</>;
  if (!hasContent) return <>{empty}</>;
  return (
    <>
      <ReadFailure read={read} title={failedTitle} />
      {children(data)}
    </>
  );
}

/** Only the notes of a read (loading, failed, empty) where the view draws the content itself. */
export function ReadNotes<T>(props: Omit<ReadStateProps<T>, "children">) {
  return <ReadState {...props}>{() => null}</ReadState>;
}
