// Editors of the policy's text lists: a zone's paths (collapsible) and pattern chips. Nothing is
// sent until Save; the text typed into a list's field is held by the view, so a collapsed zone,
// another tab or leaving the view does not lose it.
import { ChevronDown, ChevronRight, Plus, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { withAdded, ZONE_COLOURS, type Zone } from "./securityModel";

/** The text typed into a list's field, held by the view. */
export interface Typed {
  text: string;
  onText: (text: string) => void;
}

function AddRow({ placeholder, onAdd, typed: { text, onText: setText } }: { placeholder: string; onAdd: (text: string) => void; typed: Typed }) {
  const add = () => {
    onAdd(text);
    setText("");
  };
  return (
    <div className="flex gap-2">
      <input
        className="vk-input flex-1 font-mono"
        placeholder={placeholder}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && add()}
      />
      <button type="button" className="btn-secondary" aria-label="add" onClick={add}>
        <Plus size={14} />
      </button>
    </div>
  );
}

export function SecurityZoneEditor(props: { zone: Zone; paths: string[]; onChange: (paths: string[]) => void; typed: Typed }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(props.zone === "workspace" || props.zone === "controlled");
  return (
    <div className="sec-zone" data-testid={`zone-${props.zone}`}>
      <button type="button" className="sec-zone-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        <span className="sec-dot" style={{ background: ZONE_COLOURS[props.zone] }} />
        <span className="font-medium">{t(`security.zone_${props.zone}`)}</span>
        <span className="vk-badge">{props.paths.length}</span>
      </button>
      {open && (
        <div className="flex flex-col gap-1 pl-6">
          {props.paths.map((path) => (
            <div key={path} className="flex items-center gap-2">
              <code className="flex-1 text-xs">{path}</code>
              <button type="button" className="vk-icon-btn" aria-label={`remove ${path}`} onClick={() => props.onChange(props.paths.filter((p) => p !== path))}>
                <X size={12} />
              </button>
            </div>
          ))}
          <AddRow placeholder="D:/path/to/dir/**" typed={props.typed} onAdd={(text) => props.onChange(withAdded(props.paths, text))} />
        </div>
      )}
    </div>
  );
}

export function PatternListEditor(props: { label: string; placeholder: string; items: string[]; onChange: (items: string[]) => void; typed: Typed }) {
  return (
    <div className="flex flex-col gap-2">
      <span className="text-sm font-medium">{props.label}</span>
      <div className="flex flex-wrap gap-1">
        {props.items.map((item) => (
          <span key={item} className="vk-badge inline-flex items-center gap-1 font-mono">
            {item}
            <button type="button" className="vk-icon-btn" aria-label={`remove ${item}`} onClick={() => props.onChange(props.items.filter((i) => i !== item))}>
              <X size={10} />
            </button>
          </span>
        ))}
      </div>
      <AddRow placeholder={props.placeholder} typed={props.typed} onAdd={(text) => props.onChange(withAdded(props.items, text))} />
    </div>
  );
}
