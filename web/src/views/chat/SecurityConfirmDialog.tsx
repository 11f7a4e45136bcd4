// Asks the user to allow, deny or sandbox a risky tool call; silence denies after 60 s.
import { ShieldAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { SecurityRequest } from "./types";

export type SecurityDecision = "allow" | "deny" | "sandbox";
const COUNTDOWN_S = 60;

const RISK_COLOURS: Record<string, string> = {
  CRITICAL: "#ef4444",
  HIGH: "#f97316",
  MEDIUM: "#eab308",
  LOW: "#22c55e",
};

export function SecurityConfirmDialog({
  request,
  onDecide,
}: {
  request: SecurityRequest;
  onDecide: (decision: SecurityDecision) => void;
}) {
  const { t } = useTranslation();
  const [countdown, setCountdown] = useState(COUNTDOWN_S);
  const decided = useRef(onDecide);
  decided.current = onDecide;
  useEffect(() => setCountdown(COUNTDOWN_S), [request]);
  useEffect(() => {
    if (countdown <= 0) {
      decided.current("deny");
      return;
    }
    const timer = setTimeout(() => setCountdown((n) => n - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);
  const command = request.args.command;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center" style={{ background: "rgba(0,0,0,0.5)", backdropFilter: "blur(2px)" }}>
      <div className="card max-w-lg" role="dialog" aria-modal="true" aria-label={t("security.confirmTitle")}>
        <div className="flex items-center gap-2">
          <ShieldAlert size={18} className="text-orange-500" />
          <h3 className="font-semibold">{t("security.confirmTitle")}</h3>
          <span className="chat-badge" style={{ background: RISK_COLOURS[request.riskLevel] ?? "var(--muted, #999)" }}>
            {request.riskLevel}
          </span>
          <span className="ml-auto">{countdown}s</span>
        </div>
        <div>
          {t("security.tool")}: {request.tool}
        </div>
        <div>
          {t("security.reason")}: {request.reason}
        </div>
        {command !== undefined && command !== null && (
          <pre className="chat-pre max-h-24 overflow-auto font-mono">{typeof command === "string" ? command : JSON.stringify(command)}</pre>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" className="btn btn-primary" onClick={() => onDecide("allow")}>
            {t("security.allow")}
          </button>
          <button type="button" className="btn" onClick={() => onDecide("deny")}>
            {t("security.deny")}
          </button>
          {request.needsSandbox && (
            <button type="button" className="btn" onClick={() => onDecide("sandbox")}>
              {t("security.sandboxExec")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
