// The editor's own toast: one at a time, bottom centre, gone after 3 s.
import { useCallback, useEffect, useRef, useState } from "react";

export interface OrgToastState {
  kind: "ok" | "error";
  text: string;
}

export function useOrgToast() {
  const [toast, setToast] = useState<OrgToastState | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const show = useCallback((kind: OrgToastState["kind"], text: string) => {
    clearTimeout(timer.current);
    setToast({ kind, text });
    timer.current = setTimeout(() => setToast(null), 3000);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return { toast, show };
}

export function OrgToast({ toast }: { toast: OrgToastState | null }) {
  if (!toast) return null;
  return (
    <div className={`org-toast org-toast-${toast.kind}`} role="status">
      {toast.kind === "ok" ? "✓" : "⚠"} {toast.text}
    </div>
  );
}
