// The advanced configuration step: backend settings kept in the workspace .env,
// web access, the remote platform, data and backups, extensions, and the system
// information and maintenance card.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeDecoded } from "../../api/decode";
import { IS_DESKTOP } from "../../platform";
import type { WizardStepProps } from "../../services/stepBodyProps";
import { BoolField, Section, SelectField, TextField } from "../../config/EnvFields";
import { ExtensionsPanel } from "./ExtensionsPanel";
import { getJson } from "../../api/apiJson";
import { systemRows, type InfoRow } from "./advancedRequests";
import { DataBackupCard } from "./DataBackupCard";
import { rootDirInfoShape, type RootDirInfo } from "../../api/commandShapes";
import { HubSection, ProxySection, WebNetworkSection } from "./NetworkAndPlatform";
import { SystemOpsCard } from "./SystemOpsCard";
import { WebPasswordSection } from "./WebPasswordSection";

const LOG_LEVELS = ["DEBUG", "INFO", "WARNING", "ERROR"].map((value) => ({ value, label: value }));

export default function AdvancedStepBody(props: WizardStepProps) {
  const { t } = useTranslation();
  const binding = { envDraft: props.envDraft, setEnvDraft: props.setEnvDraft };
  const [rows, setRows] = useState<InfoRow[] | null>(null);
  const [roots, setRoots] = useState<RootDirInfo | null>(null);
  const busy = Boolean(props.busy);
  const httpApiUsable = props.shouldUseHttpApi;
  const running = props.serviceStatus?.running ?? props.serviceRunning;

  const envSavable = props.envSavable;
  const readOwner = envSavable ? props.envRead.owner : null;
  const draft = useRef(props.envDraft);
  draft.current = props.envDraft;
  const { setStoreVisible } = props;
  useEffect(() => {
    const enabled = draft.current.HUB_ENABLED;
    if (readOwner && enabled !== undefined) setStoreVisible(enabled === "true" || enabled === "True");
  }, [readOwner, setStoreVisible]);

  const opened = useRef(false);
  const openInputs = useRef(props);
  openInputs.current = props;
  useEffect(() => {
    if (opened.current) return;
    opened.current = true;
    const { shouldUseHttpApi, httpApiBase } = openInputs.current;
    if (shouldUseHttpApi) {
      getJson(`${httpApiBase}/api/system-info`, 8000).then(
        (info) => setRows(systemRows(info, "OS", "Backend")),
        () => undefined,
      );
    }
    if (IS_DESKTOP) invokeDecoded("get_root_dir_info", {}, rootDirInfoShape).then(setRoots, () => undefined);
  }, []);

  return (
    <div className="flex flex-col gap-3" data-testid="advanced-step">
      <div className="card flex flex-col gap-2">
        <h3 className="font-semibold">{t("config.agentAdvanced")}</h3>
        <Section title={t("config.agentDesktopNotify")}>
          <BoolField {...binding} k="DESKTOP_NOTIFY_ENABLED" label={t("config.agentDesktopNotifyEnable")} help={t("config.agentDesktopNotifyEnableHelp")} />
          <BoolField {...binding} k="DESKTOP_NOTIFY_SOUND" label={t("config.agentDesktopNotifySound")} help={t("config.agentDesktopNotifySoundHelp")} />
        </Section>
        <Section title={t("config.agentSessionSection")}>
          <TextField {...binding} k="SESSION_TIMEOUT_MINUTES" label={t("config.agentSessionTimeout")} placeholder="30" />
          <TextField {...binding} k="SESSION_MAX_HISTORY" label={t("config.agentSessionMax")} placeholder="50" />
          <TextField {...binding} k="SESSION_STORAGE_PATH" label={t("config.agentSessionPath")} placeholder="data/sessions" />
        </Section>
        <Section title={t("config.agentLogSection")}>
          <SelectField {...binding} k="LOG_LEVEL" label={t("config.agentLogLevel")} options={LOG_LEVELS} />
          <TextField {...binding} k="LOG_DIR" label={t("config.agentLogDir")} placeholder="logs" />
          <TextField {...binding} k="DATABASE_PATH" label={t("config.agentDbPath")} placeholder="data/agent.db" />
          <TextField {...binding} k="LOG_MAX_SIZE_MB" label={t("config.agentLogMaxMB")} placeholder="10" />
          <TextField {...binding} k="LOG_BACKUP_COUNT" label={t("config.agentLogBackup")} placeholder="30" />
          <TextField {...binding} k="LOG_RETENTION_DAYS" label={t("config.agentLogRetention")} placeholder="30" />
          <BoolField {...binding} k="LOG_TO_CONSOLE" label={t("config.agentLogConsole")} />
          <BoolField {...binding} k="LOG_TO_FILE" label={t("config.agentLogFile")} />
        </Section>
      </div>

      <div className="card flex flex-col gap-2">
        <h3 className="font-semibold">{t("adv.networkSecurityTitle")}</h3>
        <WebNetworkSection {...binding} askConfirm={props.askConfirm} />
        {IS_DESKTOP && running && props.dataMode !== "remote" && <WebPasswordSection httpApiBase={props.httpApiBase} />}
        <ProxySection {...binding} />
      </div>

      <div className="card flex flex-col gap-2">
        <h3 className="font-semibold">{t("adv.platformTitle")}</h3>
        {/* the platform's address and the store switch are the draft's: written only while it holds the .env as read */}
        <HubSection
          {...binding}
          setEnvWritten={props.setEnvWritten}
          saveEnvKeys={props.saveEnvKeys}
          savable={envSavable}
          storeVisible={props.storeVisible}
          setStoreVisible={props.setStoreVisible}
          httpApiUsable={httpApiUsable}
          httpApiBase={props.httpApiBase}
          busy={busy}
        />
      </div>

      <DataBackupCard
        {...binding}
        workspaceId={props.currentWorkspaceId}
        httpApiUsable={httpApiUsable}
        httpApiBase={props.httpApiBase}
        roots={roots}
        setRoots={setRoots}
        askConfirm={props.askConfirm}
        rootMoved={props.rootMoved}
        restartService={props.restartService}
        busy={busy}
      />

      <ExtensionsPanel shouldUseHttpApi={httpApiUsable} httpApiBase={props.httpApiBase} />

      <SystemOpsCard
        rows={rows}
        setRows={setRows}
        httpApiUsable={httpApiUsable}
        httpApiBase={props.httpApiBase}
        serviceRunning={running}
        desktopVersion={props.desktopVersion}
        info={props.platformInfo}
        workspaces={props.workspaces}
        currentWorkspaceId={props.currentWorkspaceId}
        busy={busy}
        setView={props.setView}
      />
    </div>
  );
}
