// Icons of agents and tasks: "svg:{name}" draws a built-in line icon, anything else (an emoji) is shown as it is.
import {
  BarChart3,
  Bot,
  Cloud,
  Code,
  Compass,
  Cpu,
  Database,
  Eye,
  FlaskConical,
  Globe,
  Heart,
  Layers,
  Lock,
  Mail,
  MessageSquare,
  Mic,
  Network,
  PenLine,
  Puzzle,
  Shield,
  Target,
  Terminal,
  Workflow,
  Zap,
  type LucideIcon,
} from "lucide-react";

const ICONS: Record<string, LucideIcon> = {
  terminal: Terminal,
  code: Code,
  globe: Globe,
  shield: Shield,
  database: Database,
  cpu: Cpu,
  cloud: Cloud,
  lock: Lock,
  zap: Zap,
  eye: Eye,
  message: MessageSquare,
  mail: Mail,
  chart: BarChart3,
  network: Network,
  target: Target,
  compass: Compass,
  layers: Layers,
  workflow: Workflow,
  flask: FlaskConical,
  pen: PenLine,
  mic: Mic,
  bot: Bot,
  puzzle: Puzzle,
  heart: Heart,
};

export function AgentIcon({ icon, size = 14 }: { icon: string; size?: number }) {
  if (icon.startsWith("svg:")) {
    const Icon = ICONS[icon.slice(4)];
    if (Icon) return <Icon size={size} aria-hidden="true" />;
  }
  return <span>{icon}</span>;
}
