// What a backend view shows while the service is not running: its icon, its title and one line.
import type { ReactNode } from "react";

export function ServiceOffline({ icon, title, line }: { icon: ReactNode; title: string; line: string }) {
  return (
    <div className="flex flex-col items-center justify-center gap-3 py-20 text-center" data-testid="service-offline">
      <div className="text-muted-foreground opacity-60">{icon}</div>
      <h2 className="text-lg font-semibold">{title}</h2>
      <p className="text-sm text-muted-foreground">{line}</p>
    </div>
  );
}

export const BACKEND_NOT_RUNNING = "后端服务未启动，请启动后再进行使用";
