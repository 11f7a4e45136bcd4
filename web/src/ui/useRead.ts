// One read of outside data with the three states a view tells apart: still loading, failed
// (the detail goes to the log), and what the read gave (which may be really empty).
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { errorText, logger } from "../platform";

export interface Read<T> {
  /** What the last good read gave; undefined until one went well. */
  data: T | undefined;
  /** The latest read failed (its error is `error`); a later good read clears it. */
  failed: boolean;
  error: unknown;
  /** A read with its indicator is running. */
  loading: boolean;
  /** Reads again; a quiet read (a poll) shows no indicator. Resolves true when the read went well. */
  reload: (options?: { quiet?: boolean }) => Promise<boolean>;
  /** Local changes to what was read (an answer the view applies itself). */
  setData: Dispatch<SetStateAction<T | undefined>>;
}

/**
 * Runs `load` whenever it changes (null: nothing is read) and on `reload`. Only the newest
 * read's answer counts; a failure keeps the data of the last good read of the same query.
 */
export function useRead<T>(load: (() => Promise<T>) | null, tag: string): Read<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  const [loading, setLoading] = useState(false);
  const current = useRef(load);
  current.current = load;
  const sequence = useRef(0);
  const mounted = useRef(true);
  const lastLogged = useRef<string | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(
    async ({ quiet = false }: { quiet?: boolean } = {}) => {
      const run = current.current;
      if (!run) return false;
      const mine = ++sequence.current;
      const latest = () => mounted.current && mine === sequence.current;
      if (!quiet) setLoading(true);
      try {
        const value = await run();
        if (!latest()) return false;
        setData(value);
        setFailure(null);
        lastLogged.current = null;
        return true;
      } catch (error) {
        if (!latest()) return false;
        setFailure({ error });
        const detail = errorText(error);
        // a poll that keeps failing the same way is logged once
        if (detail !== lastLogged.current) logger.warn(tag, `read failed: ${detail}`);
        lastLogged.current = detail;
        return false;
      } finally {
        if (latest()) setLoading(false);
      }
    },
    [tag],
  );

  // a new query drops the answer of the previous one; pausing (null) and resuming keeps it
  const queried = useRef<(() => Promise<T>) | null>(null);
  useEffect(() => {
    if (!load) {
      sequence.current++;
      return;
    }
    if (queried.current && queried.current !== load) {
      setData(undefined);
      setFailure(null);
    }
    queried.current = load;
    void reload();
  }, [load, reload]);

  return { data, failed: failure !== null, error: failure?.error, loading, reload, setData };
}

/** True while the latest read went well: what a view counts or saves comes only from such a read. */
export function readSucceeded(read: Pick<Read<unknown>, "data" | "failed">): boolean {
  return read.data !== undefined && !read.failed;
}

/** Reads quietly every `everyMs` while `enabled`; the first read is the one `useRead` starts. */
export function usePolling(read: Pick<Read<unknown>, "reload">, everyMs: number, enabled = true): void {
  const { reload } = read;
  useEffect(() => {
    if (!enabled) return;
    const timer = setInterval(() => void reload({ quiet: true }), everyMs);
    return () => clearInterval(timer);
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
