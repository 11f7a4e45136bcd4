// Small form controls of the bot forms: a segmented toggle, an on/off switch and field frames.
import type { ReactElement, ReactNode } from "react";
import { FieldGroup as SharedFieldGroup } from "../../ui/FieldGroup";

export interface SegmentOption {
  value: string;
  label: string;
}

/** A headed row of choices; clicking the selected item again keeps the value. */
export function Segment({ options, value, onChange, label, hint }: { options: SegmentOption[]; value: string; onChange: (value: string) => void; label: string; hint?: ReactNode }) {
  return (
    <FieldGroup label={label} hint={hint}>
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
    </FieldGroup>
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

/** One labelled control: the label wraps that control alone, so a click on it only reaches it. */
export function Field({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: ReactElement }) {
  return (
    <label className="im-field">
      <span>{label}</span>
      {children}
      {hint && <span className="im-hint">{hint}</span>}
    </label>
  );
}

/** A heading over several controls; a click on the heading, a hint or blank space changes nothing. */
export function FieldGroup({ label, hint, children }: { label: ReactNode; hint?: ReactNode; children: ReactNode }) {
  // Each control of the bot forms carries its own name (`aria-label`), so the heading is only shown.
  return (
    <SharedFieldGroup heading={label} namesGroup={false} className="im-field">
      {children}
      {hint && <span className="im-hint">{hint}</span>}
    </SharedFieldGroup>
  );
}
