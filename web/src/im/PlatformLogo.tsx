// Small logo badges of the messaging platforms (a coloured tile with the platform's mark).
import "./im.css";

const LOGOS: Record<string, { mark: string; color: string }> = {
  wechat: { mark: "微", color: "#07c160" },
  wework: { mark: "企", color: "#2b7de9" },
  wework_ws: { mark: "企", color: "#2b7de9" },
  qqbot: { mark: "Q", color: "#12b7f5" },
  feishu: { mark: "飞", color: "#3370ff" },
  dingtalk: { mark: "钉", color: "#1677ff" },
  telegram: { mark: "T", color: "#27a7e7" },
  onebot: { mark: "O", color: "#6b7280" },
  onebot_reverse: { mark: "O", color: "#6b7280" },
  whatsapp: { mark: "W", color: "#25d366" },
};

export function PlatformLogo({ type, size = 28 }: { type: string; size?: number }) {
  const logo = LOGOS[type] ?? { mark: "🤖", color: "#94a3b8" };
  return (
    <span
      className="im-logo"
      aria-hidden="true"
      style={{ width: size, height: size, fontSize: Math.round(size * 0.5), background: logo.color }}
    >
      {logo.mark}
    </span>
  );
}
