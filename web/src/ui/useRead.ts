// One read of outside data with the three states a view tells apart: still loading, failed
// (the detail goes to the log), and what the read gave (which may be really empty).
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { errorText, logger } from "../platform";
import { AnswerOrder } from "./answerOrder";
import { useReadAgainOnReturn } from "./backendReturns";
import { pollLoop } from "./pollLoop";

export interface Read<T> {
  /** What the last good read gave; undefined until one went well. */
  data: T | undefined;
  /** The latest read failed (its error is `error`); a later good read clears it. */
  failed: boolean;
  error: unknown;
  /** A read with its indicator is running. */
  loading: boolean;
  /**
   * Reads again; a quiet read shows no indicator. A poll is quiet and starts no read while one is
   * out: it waits for that one's answer. Resolves true when the read went well.
   */
  reload: (options?: { quiet?: boolean; poll?: boolean }) => Promise<boolean>;
  /**
   * Local changes to what was read (a switch the user changed, an answer the view applies
   * itself): newer than every read already asked, whose answers are then not shown.
   */
  setData: Dispatch<SetStateAction<T | undefined>>;
  /**
   * The user changed what the view holds from this read (a switch flipped, a field typed into):
   * answers of reads asked before are not shown, so a late one never undoes the change.
   */
  edited: () => void;
}

/**
 * Runs `load` whenever it changes (null: nothing is read), on `reload`, and, when the latest read
 * failed, each time the backend comes back (`useBackendReturns`). Reads may overlap (a
 * poll and a Retry); an answer counts unless a newer read's answer was shown first, and a failure
 * keeps the data of the last good read of the same query. A new query, a pause (null) and the end
 * of the view abort the reads still out and drop their answers.
 */
export function useRead<T>(load: ((signal: AbortSignal) => Promise<T>) | null, tag: string): Read<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  const [loading, setLoading] = useState(false);
  const current = useRef(load);
  current.current = load;
  const order = useRef(new AnswerOrder());
  // the read that shows the indicator, and the newest read started (a poll joins it)
  const shownLoading = useRef<object | null>(null);
  const newest = useRef<Promise<boolean>>(Promise.resolve(false));
  const lastLogged = useRef<string | null>(null);

  const drop = useCallback(() => {
    order.current.dropAll();
    shownLoading.current = null;
    setLoading(false);
  }, []);
  useEffect(() => drop, [drop]);

  const reload = useCallback(
    ({ quiet = false, poll = false }: { quiet?: boolean; poll?: boolean } = {}) => {
      const run = current.current;
      if (!run) return Promise.resolve(false);
      if (poll && order.current.busy) return newest.current;
      const ticket = order.current.begin();
      const mine = {};
      if (!quiet && !poll) {
        shownLoading.current = mine;
        setLoading(true);
      }
      const read = (async () => {
        try {
          const value = await run(ticket.signal);
          if (!ticket.land()) return false;
          setData(value);
          setFailure(null);
          lastLogged.current = null;
          return true;
        } catch (error) {
          if (!ticket.land()) return false;
          setFailure({ error });
          const detail = errorText(error);
          // a poll that keeps failing the same way is logged once
          if (detail !== lastLogged.current) logger.warn(tag, `read failed: ${detail}`);
          lastLogged.current = detail;
          return false;
        } finally {
          ticket.end();
          if (shownLoading.current === mine) {
            shownLoading.current = null;
            setLoading(false);
          }
        }
      })();
      newest.current = read;
      return read;
    },
    [tag],
  );

  // a new query drops the answer of the previous one; pausing (null) and resuming keeps it
  const queried = useRef<((signal: AbortSignal) => Promise<T>) | null>(null);
  useEffect(() => {
    drop();
    if (!load) return;
    if (queried.current && queried.current !== load) {
      setData(undefined);
      setFailure(null);
    }
    queried.current = load;
    void reload();
  }, [load, reload, drop]);

  const failed = failure !== null;
  useReadAgainOnReturn(failed, () => void reload());

  const edited = useCallback(() => order.current.changed(), []);
  const change = useCallback(
    (update: SetStateAction<T | undefined>) => {
      edited();
      setData(update);
    },
    [edited],
  );

  return { data, failed, error: failure?.error, loading, reload, setData: change, edited };
}

/** True while the latest read went well: what a view counts or saves comes only from such a read. */
export function readSucceeded(read: Pick<Read<unknown>, "data" | "failed">): boolean {
  return read.data !== undefined && !read.failed;
}

/**
 * Reads quietly while `enabled`, `everyMs` after the previous read ended (the first read is the
 * one `useRead` starts), so a read slower than the period never overlaps the next.
 */
export function usePolling(read: Pick<Read<unknown>, "reload">, everyMs: number, enabled = true): void {
  const { reload } = read;
  useEffect(() => {
    if (!enabled) return;
    return pollLoop(async () => void (await reload({ poll: true })), everyMs, { immediate: false });
  }, [reload, everyMs, enabled]);
}

/** True from the first time `flag` is true on: a read asked for once (a view first shown) stays asked for. */
export function useOnceTrue(flag: boolean): boolean {
  const [once, setOnce] = useState(flag);
  useEffect(() => {
    if (flag) setOnce(true);
  }, [flag]);
  return once;
}

/**
 * Hands each new answer (or its absence) to `apply` in the render where it arrives: state copied
 * from a read this way is set before the user can act on the new view, so an edit made at once
 * is never undone by a late effect.
 */
export function useOnAnswer<T>(data: T | undefined, apply: (data: T | undefined) => void): void {
  const [seen, setSeen] = useState<{ data: T | undefined }>({ data: undefined });
  if (seen.data !== data) {
    setSeen({ data });
    apply(data);
  }
}
