// System information, the diagnostic bundle, the workspace's folders and the
// factory reset.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeDecoded } from "../../api/decode";
import { z } from "zod";
import {
  errorText,
  IS_DESKTOP,
  joinPath,
  openFileWithDefault,
  RootNotRead,
  saveFileDialog,
  showInFolder,
  toastDismiss,
  toastError,
  toastLoading,
  toastSuccess,
} from "../../platform";
import type { ViewId } from "../../services/routes";
import type { PlatformInfo, WorkspaceSummary } from "../../api/types";
import { Section } from "../../config/EnvFields";
import { getJson } from "../../api/apiJson";
import { actionErrorText } from "../../ui/actionError";
import { systemRows, type InfoRow } from "./advancedRequests";
import { FactoryResetSection } from "./FactoryResetSection";

export interface SystemOpsCardProps {
  rows: InfoRow[] | null;
  setRows: (rows: InfoRow[]) => void;
  httpApiUsable: boolean;
  httpApiBase: string;
  serviceRunning: boolean;
  desktopVersion: string;
  info: PlatformInfo | null;
  workspaces: WorkspaceSummary[];
  currentWorkspaceId: string | null;
  busy: boolean;
  setView: (view: ViewId) => void;
}

/** Opens a folder: revealed, else opened; a sub-folder falls back to the workspace folder. What failed last is told. */
async function openFolder(path: string, workspacePath: string) {
  const attempts = [() => showInFolder(path), () => openFileWithDefault(path)];
  if (path !== workspacePath) attempts.push(() => openFileWithDefault(workspacePath));
  let failure: unknown = null;
  for (const attempt of attempts) {
    try {
      await attempt();
      return;
    } catch (error) {
      // a folder of a data root the program has left is no other way's either
      failure = error;
      if (error instanceof RootNotRead) break;
    }
  }
  toastError(errorText(failure));
}

function PathRows({ workspaces, currentWorkspaceId }: Pick<SystemOpsCardProps, "workspaces" | "currentWorkspaceId">) {
  const { t } = useTranslation();
  const id = currentWorkspaceId ?? "default";
  const path = workspaces.find((entry) => entry.id === id)?.path ?? "";
  const rows: [string, string][] = [
    [t("adv.opsWorkspacePath"), path],
    [t("adv.opsLogsPath"), path && joinPath(path, "logs")],
    [t("adv.opsIdentityPath"), path && joinPath(path, "identity")],
  ];
  return (
    <Section title={t("adv.opsPaths")}>
      {rows.map(([label, value]) => (
        <div key={label} className="flex flex-wrap items-center gap-2 text-sm">
          <span className="font-medium">{label}</span>
          <span className="flex-1 font-mono text-xs break-all">{value}</span>
          <button type="button" className="btn-secondary text-xs" disabled={!value} onClick={() => void openFolder(value, path)}>
            {t("adv.opsOpenFolder")}
          </button>
        </div>
      ))}
    </Section>
  );
}

export function SystemOpsCard(props: SystemOpsCardProps) {
  const { t } = useTranslation();
  const [loading, setLoading] = useState(false);

  const loadInfo = async () => {
    if (!props.httpApiUsable) {
      toastError(t("adv.needService"));
      return;
    }
    setLoading(true);
    try {
      props.setRows(systemRows(await getJson(`${props.httpApiBase}/api/system-info`, 8000), t("adv.sysOs"), t("adv.sysVersion")));
    } catch (error) {
      toastError(t("load.notDone", { what: t("adv.sysInfoNotLoaded"), detail: actionErrorText(error, t) }));
    } finally {
      setLoading(false);
    }
  };

  const exportDiagnostics = async () => {
    const name = `zelmorvin-diagnostic-${Math.floor(Date.now() / 1000)}.zip`;
    const homeDir = props.info?.homeDir;
    let destPath: string | null;
    try {
      destPath = await saveFileDialog({
        defaultPath: homeDir ? joinPath(joinPath(homeDir, "Downloads"), name) : name,
        filters: [{ name: "ZIP Archive", extensions: ["zip"] }],
      });
    } catch (error) {
      toastError(errorText(error));
      return;
    }
    if (!destPath) return;
    const toast = toastLoading(t("adv.opsLogExporting"));
    try {
      let systemInfoJson: string | null = null;
      if (props.httpApiUsable) {
        systemInfoJson = await getJson(`${props.httpApiBase}/api/system-info`, 5000).then(
          (info) => JSON.stringify(info, null, 2),
          () => null,
        );
      }
      const path = await invokeDecoded(
        "export_diagnostic_bundle",
        { workspaceId: props.currentWorkspaceId, systemInfoJson, destPath },
        z.string(),
      );
      toastSuccess(t("adv.opsLogExportSuccess", { path }));
      await showInFolder(path).catch(() => undefined);
    } catch (error) {
      toastError(errorText(error));
    } finally {
      toastDismiss(toast);
    }
  };

  const exportButton = IS_DESKTOP ? (
    <button
      type="button"
      className="btn-secondary text-xs"
      disabled={props.busy || !props.currentWorkspaceId}
      onClick={() => void exportDiagnostics()}
    >
      {t("adv.exportDiagBtn")}
    </button>
  ) : undefined;

  return (
    <div className="card flex flex-col gap-2" data-testid="system-ops-card">
      <h3 className="font-semibold">{t("adv.sysOpsTitle")}</h3>
      <Section title={t("adv.sysTitle")} toggle={exportButton}>
        {props.rows && props.rows.length > 0 ? (
          <dl className="grid grid-cols-2 gap-1 text-sm" data-testid="system-rows">
            {props.rows.map(([label, value]) => (
              <div key={label} className="contents">
                <dt>{label}</dt>
                <dd className="font-mono">{value}</dd>
              </div>
            ))}
            <dt>Desktop</dt>
            <dd className="font-mono">{props.desktopVersion}</dd>
          </dl>
        ) : (
          <div className="flex flex-wrap items-center gap-2">
            <button
              type="button"
              className="btn-secondary"
              disabled={loading || props.busy || !props.serviceRunning}
              onClick={() => void loadInfo()}
            >
              {t("adv.sysLoad")}
            </button>
            {!props.serviceRunning && <span className="text-muted-foreground text-xs">{t("adv.needService")}</span>}
          </div>
        )}
      </Section>
      {IS_DESKTOP && (
        <>
          <PathRows workspaces={props.workspaces} currentWorkspaceId={props.currentWorkspaceId} />
          <FactoryResetSection busy={props.busy} setView={props.setView} />
        </>
      )}
    </div>
  );
}
