// Preset role avatars and the avatar drawing (image URL, preset, or the plain figure).
import { createContext, useContext } from "react";

/** Backend address that avatar paths beginning with "/" are served from (the page's origin may be another). */
export const AvatarBaseContext = createContext("");

export const ORG_AVATARS: { id: string; background: string; label: string; mark: string }[] = [
  { id: "ceo", background: "#1a365d", label: "CEO / 总裁", mark: "★" },
  { id: "cto", background: "#2b6cb0", label: "CTO / 技术总监", mark: "</>" },
  { id: "cfo", background: "#2f855a", label: "CFO / 财务总监", mark: "¥" },
  { id: "cmo", background: "#dd6b20", label: "CMO / 市场总监", mark: "▲" },
  { id: "cpo", background: "#6b46c1", label: "CPO / 产品总监", mark: "◆" },
  { id: "architect", background: "#2c5282", label: "架构师", mark: "▦" },
  { id: "dev-m", background: "#3182ce", label: "开发工程师 (男)", mark: "{}" },
  { id: "dev-f", background: "#00838f", label: "开发工程师 (女)", mark: "{}" },
  { id: "devops", background: "#4a5568", label: "DevOps 工程师", mark: "⚙" },
  { id: "designer-m", background: "#d53f8c", label: "设计师 (男)", mark: "✎" },
  { id: "designer-f", background: "#b83280", label: "设计师 (女)", mark: "✎" },
  { id: "pm", background: "#805ad5", label: "产品 / 项目经理", mark: "☰" },
  { id: "analyst", background: "#3182ce", label: "数据分析师", mark: "▥" },
  { id: "marketer", background: "#e53e3e", label: "市场营销", mark: "✦" },
  { id: "writer", background: "#744210", label: "文案 / 写手", mark: "✍" },
  { id: "hr", background: "#c05621", label: "人力资源", mark: "♥" },
  { id: "legal", background: "#718096", label: "法务顾问", mark: "§" },
  { id: "support", background: "#319795", label: "客服支持", mark: "☏" },
  { id: "researcher", background: "#276749", label: "研究员", mark: "◎" },
  { id: "media", background: "#e53e3e", label: "社媒运营", mark: "#" },
];

export function isCustomAvatar(avatar: string | null | undefined): avatar is string {
  return !!avatar && (avatar.startsWith("/") || avatar.startsWith("http"));
}

interface OrgAvatarProps {
  avatar: string | null | undefined;
  size: number;
  statusColor?: string;
  glow?: boolean;
}

export function OrgAvatar({ avatar, size, statusColor, glow }: OrgAvatarProps) {
  const base = useContext(AvatarBaseContext);
  const preset = ORG_AVATARS.find((entry) => entry.id === avatar);
  const dot = Math.max(size / 4, 7);
  return (
    <span className="org-avatar" style={{ width: size, height: size }} title={preset?.label}>
      {isCustomAvatar(avatar) ? (
        <img src={avatar.startsWith("/") ? base + avatar : avatar} alt="" style={{ width: size, height: size, borderRadius: "50%", objectFit: "cover" }} />
      ) : (
        <svg width={size} height={size} viewBox="0 0 40 40" aria-hidden="true">
          <circle cx="20" cy="20" r="20" fill={preset?.background ?? "#718096"} />
          <circle cx="20" cy="15" r="7" fill="#fff" />
          <path d="M7 36c1-8 7-12 13-12s12 4 13 12z" fill="#fff" />
          {preset && (
            <text x="20" y="33" textAnchor="middle" fontSize="7" fill={preset.background}>
              {preset.mark}
            </text>
          )}
        </svg>
      )}
      {statusColor && (
        <span
          className="org-avatar-dot"
          style={{
            width: dot,
            height: dot,
            background: statusColor,
            boxShadow: glow ? `0 0 6px ${statusColor}` : undefined,
          }}
        />
      )}
    </span>
  );
}
