// What a backend view shows while the service is not running: its icon, its title and one line
// (that the backend is not running, unless the view says otherwise).
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

export function ServiceOffline({ icon, title, line }: { icon: ReactNode; title: string; line?: string }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col items-center justify-center gap-3 py-20 text-center" data-testid="service-offline">
      <div className="text-muted-foreground opacity-60">{icon}</div>
      <h2 className="text-lg font-semibold">{title}</h2>
      <p className="text-sm text-muted-foreground">{line ?? t("common.backendNotRunning")}</p>
    </div>
  );
}
