// One short message at a time in a pill at the bottom centre of a view: green for success, red for errors.
import { useCallback, useEffect, useRef, useState } from "react";

export interface StatusMessage {
  text: string;
  ok: boolean;
}

export function useStatusMessage(durationMs: number) {
  const [message, setMessage] = useState<StatusMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback(
    (text: string, ok = true) => {
      if (timer.current) clearTimeout(timer.current);
      setMessage({ text, ok });
      timer.current = setTimeout(() => setMessage(null), durationMs);
    },
    [durationMs],
  );
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return { message, show };
}

export function StatusPill({ message }: { message: StatusMessage | null }) {
  if (!message) return null;
  return (
    <div
      role="status"
      data-testid="status-pill"
      className="fixed bottom-6 left-1/2 z-50 -translate-x-1/2 rounded-full px-4 py-2 text-sm text-white shadow-lg"
      style={{ background: message.ok ? "var(--ok)" : "var(--danger)" }}
    >
      {message.text}
    </div>
  );
}
