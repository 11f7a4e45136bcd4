// The modal layer shown while a save-and-restart runs.
import { useTranslation } from "react-i18next";
import { CheckCircle2, Info, XCircle } from "lucide-react";
import type { RestartPhase } from "../../config/restartService";

const BUSY_TEXT: Partial<Record<RestartPhase, string>> = {
  saving: "common.loading",
  restarting: "config.restarting",
  waiting: "config.restartWaiting",
};

export function RestartOverlay({ phase }: { phase: RestartPhase | null }) {
  const { t } = useTranslation();
  if (!phase) return null;
  const busy = BUSY_TEXT[phase];
  return (
    <div className="dialog-overlay" style={{ zIndex: 9000 }} data-testid="restart-overlay" data-phase={phase}>
      <div className="dialog-panel flex flex-col items-center gap-3 text-center">
        {busy ? (
          <>
            <span className="spinner" />
            <div className="font-semibold">{t(busy)}</div>
            <div className="text-muted-foreground text-xs">{t("config.applyRestartHint")}</div>
          </>
        ) : phase === "done" ? (
          <>
            <CheckCircle2 color="var(--ok)" size={32} />
            <div>{t("config.restartSuccess")}</div>
          </>
        ) : phase === "fail" ? (
          <>
            <XCircle color="var(--danger, #ef4444)" size={32} />
            <div>{t("config.restartFail")}</div>
          </>
        ) : (
          <>
            <Info size={32} />
            <div>{t("config.restartNotRunning")}</div>
          </>
        )}
      </div>
    </div>
  );
}
