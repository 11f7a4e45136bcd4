// A text field with a filtered option list: arrow keys move, Enter chooses, Escape,
// a click outside or the window losing focus close it.
import { useEffect, useMemo, useRef, useState } from "react";
import "./endpoints.css";

export interface SearchOption {
  value: string;
  label: string;
}

const MAX_OPTIONS = 200;
const BLUR_CLOSE_MS = 150;

export interface SearchSelectProps {
  options: readonly SearchOption[];
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  /** Typed text is a value of its own (model ids); otherwise only listed options count. */
  freeText?: boolean;
  /** Close this long after the field loses focus (the provider list). */
  closeOnBlur?: boolean;
  clearLabel?: string;
  ariaLabel?: string;
  testId?: string;
}

export function SearchSelect(props: SearchSelectProps) {
  const { options, value, onChange, freeText = false } = props;
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const selected = options.find((option) => option.value === value);
  const shown = open ? query : freeText ? value : (selected?.label ?? value);

  const matches = useMemo(() => {
    const q = query.trim().toLowerCase();
    const list = q
      ? options.filter((option) => option.label.toLowerCase().includes(q) || option.value.toLowerCase().includes(q))
      : options;
    return list.slice(0, MAX_OPTIONS);
  }, [options, query]);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    const onWindowBlur = () => setOpen(false);
    document.addEventListener("mousedown", onDown);
    window.addEventListener("blur", onWindowBlur);
    return () => {
      document.removeEventListener("mousedown", onDown);
      window.removeEventListener("blur", onWindowBlur);
    };
  }, [open]);

  const choose = (option: SearchOption) => {
    onChange(option.value);
    setOpen(false);
  };

  const openWith = (text: string) => {
    setQuery(text);
    setActive(0);
    setOpen(true);
  };

  return (
    <div className="search-select" ref={box}>
      <div className="flex gap-1">
        <input
          className="login-input flex-1"
          aria-label={props.ariaLabel}
          data-testid={props.testId}
          placeholder={props.placeholder}
          disabled={props.disabled}
          value={shown}
          onFocus={() => openWith(freeText ? value : "")}
          onBlur={() => {
            if (props.closeOnBlur) setTimeout(() => setOpen(false), BLUR_CLOSE_MS);
          }}
          onChange={(event) => {
            openWith(event.target.value);
            if (freeText) onChange(event.target.value);
          }}
          onKeyDown={(event) => {
            if (event.key === "ArrowDown") {
              event.preventDefault();
              if (!open) openWith(freeText ? value : "");
              setActive((i) => Math.min(i + 1, Math.max(matches.length - 1, 0)));
            } else if (event.key === "ArrowUp") {
              event.preventDefault();
              setActive((i) => Math.max(i - 1, 0));
            } else if (event.key === "Enter") {
              event.preventDefault();
              if (open && matches[active]) choose(matches[active]);
              else setOpen(false);
            } else if (event.key === "Escape") {
              event.stopPropagation();
              setOpen(false);
            }
          }}
        />
        {props.clearLabel && value && (
          <button type="button" className="btn-link text-xs" onClick={() => onChange("")}>
            {props.clearLabel}
          </button>
        )}
      </div>
      {open && (
        <ul className="search-select-list card" role="listbox">
          {matches.length === 0 ? (
            <li className="text-muted-foreground text-sm">没有匹配项</li>
          ) : (
            matches.map((option, i) => (
              <li
                key={option.value}
                role="option"
                aria-selected={i === active}
                className={i === active ? "active" : undefined}
                onMouseDown={(event) => {
                  event.preventDefault();
                  choose(option);
                }}
              >
                {option.label}
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}
