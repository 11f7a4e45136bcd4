// The data card: scheduled backup settings (every run mode), and in the desktop
// shell the manual backup and restore of the workspace and the data-root move.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import {
  errorText,
  IS_DESKTOP,
  localBackendPort,
  openFileDialog,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../../platform";
import { isOn, Section, SectionToggle, type EnvBinding } from "../../config/EnvFields";
import { getJson, invokeDecoded } from "../../api/decode";
import { answerList, maybe } from "../../api/shapes";
import { FieldGroup } from "../../ui/FieldGroup";
import { ReadState } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import { DAILY_CRON, maxBackupsValue, scheduleChoice, WEEKLY_CRON } from "./backupSettings";
import { sizeText } from "../../ui/sizeText";
import { MigrateSection, type MigrateSectionProps } from "./MigrateSection";
import { importShape, PartialRestore, restoreOutcome, type RestoreOutcome } from "./RestoreReport";

const historyShape = z.object({
  backups: answerList(z.object({ filename: z.string(), size_bytes: z.number().catch(0) })),
});
const exportShape = z.looseObject({ filename: maybe.text, path: maybe.text }).nullish();

export interface DataBackupCardProps extends EnvBinding, MigrateSectionProps {
  workspaceId: string | null;
  httpApiUsable: boolean;
  httpApiBase: string;
}

function ScheduledBackup(props: EnvBinding) {
  const { t } = useTranslation();
  const { envDraft } = props;
  const set = (key: string, value: string) => props.setEnvDraft((draft) => ({ ...draft, [key]: value }));
  const enabled = envDraft.BACKUP_ENABLED === "true";
  const cron = envDraft.BACKUP_CRON ?? DAILY_CRON;
  const choice = scheduleChoice(cron);
  const check = (key: string, label: string, defaultOn: boolean) => (
    <label className="flex items-center gap-2 text-sm">
      <input type="checkbox" checked={isOn(envDraft, key, defaultOn)} onChange={(event) => set(key, event.target.checked ? "true" : "false")} />
      {label}
    </label>
  );

  const browse = async () => {
    try {
      const picked = await openFileDialog({ directory: true, title: t("adv.backupPath") });
      if (typeof picked === "string") set("BACKUP_PATH", picked);
    } catch (error) {
      toastError(errorText(error));
    }
  };

  return (
    <Section
      title={t("adv.backupAutoTitle")}
      subtitle={t("adv.backupAutoHint")}
      toggle={<SectionToggle on={enabled} onLabel={t("status.on")} offLabel={t("status.off")} onToggle={() => set("BACKUP_ENABLED", enabled ? "false" : "true")} />}
    >
      <FieldGroup heading={t("adv.backupPath")} namesGroup={false} className="flex flex-col gap-1 text-sm">
        <span className="flex gap-2">
          <input
            className="login-input flex-1"
            aria-label={t("adv.backupPath")}
            value={envDraft.BACKUP_PATH ?? ""}
            placeholder={t("adv.backupPathPlaceholder")}
            onChange={(event) => set("BACKUP_PATH", event.target.value)}
          />
          {IS_DESKTOP && (
            <button type="button" className="btn-secondary" onClick={() => void browse()}>
              {t("adv.backupBrowse")}
            </button>
          )}
        </span>
      </FieldGroup>
      <label className="flex flex-col gap-1 text-sm">
        {t("adv.backupMaxKeep")}
        <input
          className="login-input"
          type="number"
          min={1}
          max={100}
          value={envDraft.BACKUP_MAX_BACKUPS ?? "5"}
          onChange={(event) => set("BACKUP_MAX_BACKUPS", maxBackupsValue(event.target.value))}
        />
      </label>
      {enabled && (
        <FieldGroup heading={t("adv.backupSchedule")} namesGroup={false} className="flex flex-col gap-1 text-sm">
          <select
            className="login-input"
            aria-label={t("adv.backupSchedule")}
            value={choice}
            onChange={(event) => {
              if (event.target.value === "daily") set("BACKUP_CRON", DAILY_CRON);
              if (event.target.value === "weekly") set("BACKUP_CRON", WEEKLY_CRON);
            }}
          >
            <option value="daily">{t("adv.backupScheduleDaily")}</option>
            <option value="weekly">{t("adv.backupScheduleWeekly")}</option>
            <option value="custom">{t("adv.backupScheduleCustom")}</option>
          </select>
          {choice === "custom" && (
            <input
              className="login-input font-mono"
              aria-label={t("adv.backupScheduleCustom")}
              value={cron}
              onChange={(event) => set("BACKUP_CRON", event.target.value)}
            />
          )}
        </FieldGroup>
      )}
      {check("BACKUP_INCLUDE_USERDATA", t("adv.backupIncludeUserdata"), true)}
      {check("BACKUP_INCLUDE_MEDIA", t("adv.backupIncludeMedia"), false)}
    </Section>
  );
}

function ManualBackup(props: DataBackupCardProps) {
  const { t } = useTranslation();
  const [historyOpen, setHistoryOpen] = useState(false);
  // the last restore when it skipped entries: shown until the next restore
  const [partialRestore, setPartialRestore] = useState<RestoreOutcome | null>(null);
  const backupPath = props.envDraft.BACKUP_PATH ?? "";
  const disabled = !props.workspaceId || props.busy;
  const { httpApiUsable, httpApiBase } = props;
  // read whenever the list is opened; without the API or a folder there is nothing to list
  const history = useRead(
    useMemo(
      () =>
        historyOpen
          ? async () =>
              httpApiUsable && backupPath
                ? (await getJson(`${httpApiBase}/api/workspace/backups`, historyShape, 5000)).backups
                : []
          : null,
      [historyOpen, httpApiUsable, httpApiBase, backupPath],
    ),
    "Backup",
  );
  const loadHistory = () => history.reload({ quiet: true });

  const backupNow = async () => {
    let outputDir = backupPath;
    if (!outputDir) {
      try {
        const picked = await openFileDialog({ directory: true, title: t("adv.backupPath") });
        if (typeof picked !== "string") return;
        outputDir = picked;
        props.setEnvDraft((draft) => ({ ...draft, BACKUP_PATH: picked }));
      } catch (error) {
        toastError(errorText(error));
        return;
      }
    }
    const loading = toastLoading(t("adv.backupExporting"));
    try {
      const result = await invokeDecoded(
        "export_workspace_backup",
        {
          workspaceId: props.workspaceId,
          outputDir,
          includeUserdata: (props.envDraft.BACKUP_INCLUDE_USERDATA ?? "true") === "true",
          includeMedia: (props.envDraft.BACKUP_INCLUDE_MEDIA ?? "false") === "true",
          apiPort: localBackendPort(),
        },
        exportShape,
      );
      toastSuccess(t("adv.backupDone", { path: result?.filename || result?.path || "" }));
      if (historyOpen) void loadHistory();
    } catch (error) {
      toastError(errorText(error));
    } finally {
      toastDismiss(loading);
    }
  };

  const restore = async () => {
    let zipPath: string;
    try {
      const picked = await openFileDialog({ title: t("adv.backupImport"), filters: [{ name: "Backup", extensions: ["zip"] }] });
      if (typeof picked !== "string") return;
      zipPath = picked;
    } catch (error) {
      toastError(errorText(error));
      return;
    }
    props.askConfirm(t("adv.backupImportConfirm"), () => {
      const loading = toastLoading(t("adv.backupExporting"));
      setPartialRestore(null);
      invokeDecoded("import_workspace_backup", { workspaceId: props.workspaceId, zipPath, apiPort: localBackendPort() }, importShape)
        .then(
          (answer) => {
            const outcome = restoreOutcome(answer);
            if (outcome.partial) setPartialRestore(outcome);
            else toastSuccess(t("adv.backupImportDone", { count: outcome.restored }));
          },
          (error: unknown) => toastError(errorText(error)),
        )
        .finally(() => toastDismiss(loading));
    });
  };

  return (
    <Section title={t("adv.backupManualTitle")} subtitle={t("adv.backupManualHint")}>
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-primary" disabled={disabled} onClick={() => void backupNow()}>
          {t("adv.backupNow")}
        </button>
        <button type="button" className="btn-secondary" disabled={disabled} onClick={() => void restore()}>
          {t("adv.backupRestore")}
        </button>
      </div>
      {partialRestore && <PartialRestore outcome={partialRestore} />}
      {backupPath && (
        <div className="flex flex-col gap-1 text-sm">
          <button
            type="button"
            className="btn-link self-start"
            onClick={() => setHistoryOpen(!historyOpen)}
          >
            ▸ {t("adv.backupHistory")}
          </button>
          {historyOpen && (
            <ReadState read={history} empty={<span className="text-muted-foreground">{t("adv.backupNoHistory")}</span>}>
              {(entries) =>
                entries.map((entry) => (
                  <div key={entry.filename} className="flex justify-between gap-2 font-mono text-xs">
                    <span>{entry.filename}</span>
                    <span>{sizeText(entry.size_bytes)}</span>
                  </div>
                ))
              }
            </ReadState>
          )}
        </div>
      )}
    </Section>
  );
}

export function DataBackupCard(props: DataBackupCardProps) {
  const { t } = useTranslation();
  return (
    <div className="card flex flex-col gap-2" data-testid="data-backup-card">
      <h3 className="font-semibold">{t("adv.dataBackupTitle")}</h3>
      <ScheduledBackup envDraft={props.envDraft} setEnvDraft={props.setEnvDraft} />
      {IS_DESKTOP && (
        <>
          <ManualBackup {...props} />
          <MigrateSection {...props} />
        </>
      )}
    </div>
  );
}
