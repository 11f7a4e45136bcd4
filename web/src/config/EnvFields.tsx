// Widgets that bind one .env key of the environment draft each, and the
// collapsible section with its switch that the configuration steps are built from.
import { useState, type ReactNode } from "react";
import * as Tooltip from "@radix-ui/react-tooltip";
import { ChevronDown, ChevronRight, HelpCircle } from "lucide-react";
import type { EnvMap } from "../api/envText";
import type { Updater } from "./useEnvManager";

export interface EnvBinding {
  envDraft: EnvMap;
  setEnvDraft: (updater: Updater<EnvMap>) => void;
}

interface FieldBase extends EnvBinding {
  k: string;
  label: string;
  help?: string;
}

const setKey = (binding: EnvBinding, key: string, value: string) =>
  binding.setEnvDraft((draft) => ({ ...draft, [key]: value }));

export function FieldLabel({ k, label, help, htmlFor }: { k: string; label: string; help?: string; htmlFor?: string }) {
  return (
    <div className="flex items-center gap-1 text-sm font-medium">
      <label htmlFor={htmlFor}>{label}</label>
      <Tooltip.Provider delayDuration={300}>
        <Tooltip.Root>
          <Tooltip.Trigger asChild>
            <button type="button" className="text-muted-foreground" aria-label={k} data-testid={`help-${k}`}>
              <HelpCircle size={14} />
            </button>
          </Tooltip.Trigger>
          <Tooltip.Portal>
            <Tooltip.Content className="card max-w-xs text-xs" sideOffset={4}>
              {help && <div>{help}</div>}
              <div className="font-mono">{k}</div>
            </Tooltip.Content>
          </Tooltip.Portal>
        </Tooltip.Root>
      </Tooltip.Provider>
    </div>
  );
}

export function TextField(props: FieldBase & { placeholder?: string; type?: string }) {
  const { k, label, help, placeholder, type = "text", envDraft } = props;
  const id = `field-${k}`;
  return (
    <div className="flex flex-col gap-1">
      <FieldLabel k={k} label={label} help={help} htmlFor={id} />
      <input
        id={id}
        className="login-input"
        type={type}
        placeholder={placeholder}
        value={envDraft[k] ?? ""}
        onChange={(event) => setKey(props, k, event.target.value)}
      />
    </div>
  );
}

/** On when the value (or the default when the key is absent) reads "true" in any case. */
export function isOn(envDraft: EnvMap, key: string, defaultOn = false): boolean {
  const value = key in envDraft ? envDraft[key] : defaultOn ? "true" : "false";
  return String(value).toLowerCase() === "true";
}

export function BoolField(props: FieldBase & { defaultOn?: boolean }) {
  const { k, label, help, defaultOn = false, envDraft } = props;
  const on = isOn(envDraft, k, defaultOn);
  const id = `field-bool-${k}`;
  return (
    <div className="flex items-center justify-between gap-2">
      <FieldLabel k={k} label={label} help={help} htmlFor={id} />
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={on}
        className={`module-switch${on ? " on" : ""}`}
        onClick={() => setKey(props, k, on ? "false" : "true")}
      >
        {on ? "ON" : "OFF"}
      </button>
    </div>
  );
}

export interface ChoiceOption {
  value: string;
  label: string;
}

/** Shows the first option for a value outside the options, without writing it. */
export function SelectField(props: FieldBase & { options: readonly ChoiceOption[] }) {
  const { k, label, help, options, envDraft } = props;
  const current = envDraft[k];
  const shown = options.some((option) => option.value === current) ? current : (options[0]?.value ?? "");
  const id = `field-${k}`;
  return (
    <div className="flex flex-col gap-1">
      <FieldLabel k={k} label={label} help={help} htmlFor={id} />
      <select id={id} className="login-input" value={shown} onChange={(event) => setKey(props, k, event.target.value)}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </div>
  );
}

export function Section({
  title,
  subtitle,
  toggle,
  children,
}: {
  title: string;
  subtitle?: string;
  toggle?: ReactNode;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div className="card">
      <div
        className="flex cursor-pointer items-center justify-between gap-2"
        role="button"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <div className="flex items-center gap-2">
          {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
          <div>
            <div className="font-semibold">{title}</div>
            {subtitle && <div className="text-muted-foreground text-xs">{subtitle}</div>}
          </div>
        </div>
        {toggle && <div onClick={(event) => event.stopPropagation()}>{toggle}</div>}
      </div>
      {open && <div className="mt-3 flex flex-col gap-3">{children}</div>}
    </div>
  );
}

export function SectionToggle({
  on,
  onLabel,
  offLabel,
  onToggle,
  disabled = false,
}: {
  on: boolean;
  onLabel: string;
  offLabel: string;
  onToggle: () => void;
  disabled?: boolean;
}) {
  return (
    <div className="flex items-center gap-2 text-xs">
      <span>{on ? onLabel : offLabel}</span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={on ? onLabel : offLabel}
        disabled={disabled}
        onClick={onToggle}
        style={{
          width: 40,
          height: 22,
          borderRadius: 11,
          position: "relative",
          background: on ? "var(--ok)" : "var(--border)",
        }}
      >
        <span
          style={{
            position: "absolute",
            top: 2,
            left: on ? 20 : 2,
            width: 18,
            height: 18,
            borderRadius: 9,
            background: "#fff",
            transition: "left 0.15s",
          }}
        />
      </button>
    </div>
  );
}
