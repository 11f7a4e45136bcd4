// Small building blocks shared by the property panels.
import { useRef, type ReactElement, type ReactNode } from "react";
import { FieldGroup as SharedFieldGroup } from "../../ui/FieldGroup";
import type { OrgNode } from "./orgModel";

export type NodePatch = (patch: Partial<OrgNode>) => void;

/** Integer typed into a field, else the fallback. */
export function intOr(text: string, fallback: number): number {
  const value = parseInt(text, 10);
  return Number.isNaN(value) ? fallback : value;
}

/** One labelled control: the label wraps that control alone, so a click on it only reaches it. */
export function Field({ label, hint, children }: { label: string; hint?: string; children: ReactElement }) {
  return (
    <label className="org-field">
      <span className="org-field-label">
        {label}
        {hint && <span className="org-field-hint"> {hint}</span>}
      </span>
      {children}
    </label>
  );
}

/** A heading over several controls; a click on the heading, its hint or blank space changes nothing. */
export function FieldGroup({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <SharedFieldGroup
      heading={label}
      hint={hint && <span className="org-field-hint"> {hint}</span>}
      className="org-field"
      headingClassName="org-field-label"
    >
      {children}
    </SharedFieldGroup>
  );
}

export function Check({ label, checked, onChange }: { label: ReactNode; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="org-check">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

export function toggle(list: string[], key: string, on: boolean): string[] {
  return on ? (list.includes(key) ? list : [...list, key]) : list.filter((entry) => entry !== key);
}

/** The "取消" and confirm buttons at the foot of a dialog. */
export function DialogActions({ label, onCancel, onSubmit }: { label: string; onCancel: () => void; onSubmit: () => void }) {
  return (
    <div className="org-row">
      <button type="button" onClick={onCancel}>
        取消
      </button>
      <button type="button" className="org-primary" onClick={onSubmit}>
        {label}
      </button>
    </div>
  );
}

interface FilePickProps {
  label: string;
  accept: string;
  testId: string;
  onPick: (file: File) => void;
  disabled?: boolean;
}

/** A button that picks one file; the input is emptied afterwards so the same file can be picked again. */
export function FilePickButton({ label, accept, testId, onPick, disabled = false }: FilePickProps) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" disabled={disabled} onClick={() => input.current?.click()}>
        {label}
      </button>
      <input
        ref={input}
        type="file"
        hidden
        accept={accept}
        data-testid={testId}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) onPick(file);
        }}
      />
    </>
  );
}
