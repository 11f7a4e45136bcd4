// What the status view says of backends that are not this workspace's: the one that answers on
// this workspace's port instead (a switch restarts nothing), and those that run on ports of their own.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceBackend } from "../../api/workspaceBackends";

export function ServedByCard({ backend, action }: { backend: WorkspaceBackend; action: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="card flex flex-wrap items-center gap-3" role="alert" data-testid="served-by" style={{ borderColor: "var(--warning)" }}>
      <span>⚠</span>
      <div className="flex-1">
        <div className="font-semibold">{t("status.servedByOther")}</div>
        <div className="text-muted-foreground text-sm">{t("status.servedByOtherHint", { name: backend.name, port: backend.port })}</div>
      </div>
      {action}
    </div>
  );
}

export function RunningElsewhere({ backends, busy, onStop }: { backends: WorkspaceBackend[]; busy: boolean; onStop: (id: string) => void }) {
  const { t } = useTranslation();
  if (backends.length === 0) return null;
  return (
    <div className="card flex flex-col gap-2 text-sm" data-testid="running-elsewhere">
      {backends.map((backend) => (
        <div key={backend.id} className="flex flex-wrap items-center gap-2">
          <span className="flex-1">{t("status.runningElsewhere", { name: backend.name, port: backend.port })}</span>
          <button type="button" className="btn-secondary" disabled={busy} onClick={() => onStop(backend.id)}>
            {t("status.stop")}
          </button>
        </div>
      ))}
    </div>
  );
}
