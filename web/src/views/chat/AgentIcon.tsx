// Icons of agents and tasks: "svg:{name}" draws a built-in line icon, anything else (an emoji or an unknown name) is shown as it is.
import { LINE_ICONS } from "../../ui/agentIcons";

export function AgentIcon({ icon, size = 14 }: { icon: string; size?: number }) {
  if (icon.startsWith("svg:")) {
    const line = LINE_ICONS.find((entry) => entry.key === icon.slice(4));
    if (line) return <line.Icon size={size} aria-hidden="true" />;
  }
  return <span>{icon}</span>;
}
