// Profile icons: an emoji, or "svg:<key>" for one of the line icons drawn in the profile's colour.
import {
  Bot,
  ChartColumn,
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
  PenTool,
  Puzzle,
  Shield,
  Target,
  Terminal,
  Workflow,
  Zap,
  type LucideIcon,
} from "lucide-react";

export const LINE_ICONS: { key: string; label: string; Icon: LucideIcon }[] = [
  { key: "terminal", label: "终端", Icon: Terminal },
  { key: "code", label: "代码", Icon: Code },
  { key: "globe", label: "全球", Icon: Globe },
  { key: "shield", label: "安全", Icon: Shield },
  { key: "database", label: "数据库", Icon: Database },
  { key: "cpu", label: "芯片", Icon: Cpu },
  { key: "cloud", label: "云", Icon: Cloud },
  { key: "lock", label: "锁", Icon: Lock },
  { key: "zap", label: "闪电", Icon: Zap },
  { key: "eye", label: "监控", Icon: Eye },
  { key: "message", label: "对话", Icon: MessageSquare },
  { key: "mail", label: "邮件", Icon: Mail },
  { key: "chart", label: "图表", Icon: ChartColumn },
  { key: "network", label: "网络", Icon: Network },
  { key: "target", label: "靶心", Icon: Target },
  { key: "compass", label: "指南", Icon: Compass },
  { key: "layers", label: "层级", Icon: Layers },
  { key: "workflow", label: "流程", Icon: Workflow },
  { key: "flask", label: "实验", Icon: FlaskConical },
  { key: "pen", label: "创作", Icon: PenTool },
  { key: "mic", label: "语音", Icon: Mic },
  { key: "bot", label: "机器人", Icon: Bot },
  { key: "puzzle", label: "拼图", Icon: Puzzle },
  { key: "heart", label: "爱心", Icon: Heart },
];

export const ICON_GROUPS: { key: string; label: string; icons: string[] }[] = [
  { key: "common", label: "常用", icons: [..."🤖🧠💡🎯📊🔍"].concat(["🛠️"], [..."📝🌐🚀⚡🎨📚🔬💻🎵"]) },
  {
    key: "people",
    label: "人物",
    icons: ["👩‍💻", "👨‍💻", "👩‍🔬", "👨‍🏫", "👩‍🎨", "🧑‍💼", "🕵️", "🦸", "🧙", "👷", "👩‍⚕️", "🧑‍🍳", "👨‍🚀", "🥷", "🧝", "🧑‍🎓"],
  },
  { key: "animal", label: "动物", icons: [..."🐶🐱🦊🐼🐨🦁🐯🐸🦉🐙🦋🐝🐬🐺🦅🐢"] },
  {
    key: "object",
    label: "物品",
    icons: ["📱", "🖥️", "⌨️", "🎮", "📡", "🔭", "🧲", "⚙️", "🗂️", "📦", "🏷️", "🔐", "🗺️", "🧩", "🪄", "💎"],
  },
  {
    key: "nature",
    label: "自然",
    icons: ["🌸", "🌻", "🌈", "🔥", "❄️", "🌙", "⭐", "☀️", "🌊", "🍀", "🌲", "🌋", "💫", "🪐", "🌍", "🌪️"],
  },
  {
    key: "symbol",
    label: "符号",
    icons: ["♟️", "🎲", "🏆", "🎪", "🎭", "🧿", "💠", "⚜️", "☯️", "♾️", "🔱", "❇️", "✨", "💥", "🔶", "🔷"],
  },
  { key: "svg", label: "线性", icons: LINE_ICONS.map((icon) => `svg:${icon.key}`) },
];

/** An emoji as text, a line icon in the given colour, "?" for an unknown line icon. */
export function AgentIcon({ icon, color, size = 28 }: { icon: string; color: string; size?: number }) {
  if (!icon.startsWith("svg:")) return <span style={{ fontSize: size, lineHeight: 1 }}>{icon}</span>;
  const line = LINE_ICONS.find((entry) => entry.key === icon.slice(4));
  if (!line) return <span style={{ fontSize: size * 0.8, color, lineHeight: 1 }}>?</span>;
  return <line.Icon size={size} color={color} strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-label={line.label} />;
}

export const lineIconLabel = (icon: string) => LINE_ICONS.find((entry) => `svg:${entry.key}` === icon)?.label;
