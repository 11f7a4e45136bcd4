// The icon picker: one tab per group, a grid of emoji or line icons; choosing closes it.
import { useState } from "react";
import { AgentIcon, ICON_GROUPS, lineIconLabel } from "../../ui/agentIcons";

export function IconPicker({ color, onPick }: { color: string; onPick: (icon: string) => void }) {
  const [tab, setTab] = useState("common");
  const group = ICON_GROUPS.find((entry) => entry.key === tab) ?? ICON_GROUPS[0];
  return (
    <div className="absolute z-20 mt-1 rounded-lg border p-2 shadow-lg" style={{ width: 260, background: "var(--card-bg)" }} data-testid="icon-picker">
      <div className="mb-2 flex flex-wrap gap-1">
        {ICON_GROUPS.map((entry) => (
          <button
            key={entry.key}
            type="button"
            className={`rounded px-2 py-0.5 text-xs ${entry.key === tab ? "bg-[var(--nav-active)] font-semibold" : ""}`}
            onClick={() => setTab(entry.key)}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <div className="grid grid-cols-6 gap-1">
        {group.icons.map((icon) => (
          <button
            key={icon}
            type="button"
            title={lineIconLabel(icon)}
            aria-label={lineIconLabel(icon) ?? icon}
            className="flex items-center justify-center rounded hover:bg-[var(--nav-hover)]"
            style={{ width: 38, height: 38 }}
            onClick={() => onPick(icon)}
          >
            <AgentIcon icon={icon} color={color} size={22} />
          </button>
        ))}
      </div>
    </div>
  );
}
