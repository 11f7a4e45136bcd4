// Small form controls of the bot forms: a segmented toggle and an on/off switch.
import type { ReactNode } from "react";

export interface SegmentOption {
  value: string;
  label: string;
}

/** Clicking the selected item again keeps the value. */
export function Segment({ options, value, onChange, label }: { options: SegmentOption[]; value: string; onChange: (value: string) => void; label: string }) {
  return (
    <div className="im-segment" role="group" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          aria-pressed={option.value === value}
          onClick={() => {
            if (option.value !== value) onChange(option.value);
          }}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export function Switch({ checked, onChange, children }: { checked: boolean; onChange: (on: boolean) => void; children: ReactNode }) {
  return (
    <label className="im-row text-sm">
      <input type="checkbox" role="switch" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{children}</span>
    </label>
  );
}

export function Field({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: ReactNode }) {
  return (
    <label className="im-field">
      <span>{label}</span>
      {children}
      {hint && <span className="im-hint">{hint}</span>}
    </label>
  );
}
