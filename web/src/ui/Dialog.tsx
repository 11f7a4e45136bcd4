// A modal panel over a dimmed page; Escape and a click outside close it.
import { useEffect, type ReactNode } from "react";

export interface DialogProps {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
}

export function Dialog({ title, onClose, children }: DialogProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <>
      <div className="dialog-overlay" onClick={onClose} />
      <div className="dialog-panel dialog-body" role="dialog" aria-modal="true">
        <h2 className="dialog-title">{title}</h2>
        {children}
      </div>
    </>
  );
}
