// The permissions and log panels of a plug-in card.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import * as api from "./pluginsApi";
import { AUTO_GRANTED, permissionLabel, type PluginRecord } from "./pluginsModel";

export function PermissionsPanel(props: {
  plugin: PluginRecord;
  granting: boolean;
  onChange: (action: "grant" | "revoke", permissions: string[]) => void;
  onClose: () => void;
}) {
  const { t, i18n } = useTranslation();
  const { plugin } = props;
  const granted = new Set(plugin.granted_permissions ?? []);
  const pending = plugin.pending_permissions ?? [];
  return (
    <div className="plug-panel" data-testid="plugin-permissions">
      <h4 className="font-semibold">
        {t("plugins.permTitle")} {pending.length === 0 && t("plugins.permAllGranted")}
      </h4>
      <p className="text-xs text-muted-foreground">{t("plugins.permDesc")}</p>
      {(plugin.permissions ?? []).map((id) => (
        <div key={id} className="flex items-center gap-2 text-sm" data-testid={`perm-${id}`}>
          <span className="flex-1">
            {permissionLabel(id, i18n.language)} <span className="text-muted-foreground">({id})</span>
          </span>
          {AUTO_GRANTED.has(id) ? (
            <span className="text-muted-foreground">{t("plugins.permAuto")}</span>
          ) : granted.has(id) ? (
            <>
              <span className="text-[var(--ok)]">{t("plugins.permGranted")}</span>
              <button type="button" className="btn-secondary" disabled={props.granting} onClick={() => props.onChange("revoke", [id])}>
                {t("plugins.permRevoke")}
              </button>
            </>
          ) : pending.includes(id) ? (
            <>
              <span className="text-[var(--warn)]">{t("plugins.permPending")}</span>
              <button type="button" className="btn-primary" disabled={props.granting} onClick={() => props.onChange("grant", [id])}>
                {t("plugins.permGrant")}
              </button>
            </>
          ) : null}
        </div>
      ))}
      <div className="flex gap-2">
        {pending.length > 0 && (
          <button type="button" className="btn-primary" disabled={props.granting} onClick={() => props.onChange("grant", pending)}>
            {props.granting ? "..." : t("plugins.grantAllAndReload")}
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={props.onClose}>
          {t("common.close")}
        </button>
      </div>
    </div>
  );
}

export function LogsPanel({ base, id }: { base: string; id: string }) {
  const { t } = useTranslation();
  const [text, setText] = useState<string | null>(null);
  const load = useCallback(async () => {
    try {
      setText((await api.logs(base, id)) || t("plugins.noLogs"));
    } catch {
      setText(t("plugins.logsLoadFail"));
    }
  }, [base, id, t]);
  useEffect(() => {
    void load();
  }, [load]);
  return (
    <div className="plug-panel" data-testid="plugin-logs">
      <div className="flex items-center justify-between">
        <h4 className="font-semibold">{t("plugins.logsTitle")}</h4>
        <button type="button" className="btn-secondary" onClick={() => void load()}>
          {t("plugins.refresh")}
        </button>
      </div>
      <pre className="vk-pre plug-log">{text ?? t("plugins.loading")}</pre>
    </div>
  );
}
