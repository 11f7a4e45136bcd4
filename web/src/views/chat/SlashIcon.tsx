// Icons of the slash-command menu; the thinking commands show a plain "/".
import { Bot, CircleHelp, Cpu, ListChecks, Sparkles, Trash2, UserRound, Users, type LucideIcon } from "lucide-react";

const ICONS: Record<string, LucideIcon> = {
  model: Cpu,
  plan: ListChecks,
  clear: Trash2,
  skill: Sparkles,
  persona: UserRound,
  agent: Bot,
  agents: Users,
  org: Users,
  help: CircleHelp,
};

export function SlashIcon({ id }: { id: string }) {
  const Icon = ICONS[id];
  return Icon ? <Icon size={14} aria-hidden="true" /> : <span className="chat-muted">/</span>;
}
