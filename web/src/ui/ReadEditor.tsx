// The rule every editor that saves what it read keeps: until its read gave an answer, and
// while its latest read failed, it shows the failure with Retry in place of the editor and
// its Save stays off, so a default never goes out in place of what could not be read.
import type { ReactNode } from "react";
import { ReadFailed, ReadLoading } from "./ReadState";
import { readSucceeded, type Read } from "./useRead";

/** What an editor's Save depends on: an answer, and no failure since. */
export type SaveGate = Pick<Read<unknown>, "data" | "failed">;

/** The state of an editor's read, from `useRead` or kept by the editor itself. */
export type EditorRead<T> = Pick<Read<T>, "data" | "failed" | "error" | "loading" | "reload">;

/** True only while the editor holds what its latest read gave. */
export const canSave: (read: SaveGate) => boolean = readSucceeded;

interface Props<T> {
  read: EditorRead<T>;
  /** The editor's own loading line. */
  loading?: ReactNode;
  /** The editor's own words for the failure. */
  failedTitle?: string;
  children: (data: T) => ReactNode;
}

/** The editor of what `read` gave, or its loading line, or its failure with Retry (and no editor beside it). */
export function ReadEditor<T>({ read, loading, failedTitle, children }: Props<T>) {
  if (read.failed) return <ReadFailed error={read.error} busy={read.loading} title={failedTitle} onRetry={() => void read.reload()} />;
  if (read.data === undefined) return <>{loading ?? <ReadLoading />}</>;
  return <>{children(read.data)}</>;
}
