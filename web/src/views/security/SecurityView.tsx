// The security policy view: path zones, command patterns, the sandbox, the audit log and file checkpoints.
import { Loader2, RefreshCw, Shield } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { toastSuccess } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { canSave, ReadEditor } from "../../ui/ReadEditor";
import { ReadState } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { readSucceeded, useOnAnswer, useRead } from "../../ui/useRead";
import { useSaveOnLeave, type UnsavedEdit } from "../../ui/useSaveOnLeave";
import "../../ui/viewKit.css";
import { PatternListEditor, SecurityZoneEditor } from "./ListEditors";
import * as api from "./securityApi";
import {
  DEFAULT_COMMANDS,
  DEFAULT_SANDBOX,
  DEFAULT_ZONES,
  SANDBOX_BACKENDS,
  ZONES,
  type AuditEntry,
  type Checkpoint,
  withTyped,
  type Commands,
} from "./securityModel";
import "./security.css";
import { placeScoped } from "../../services/placeScoped";

type Tab = "zones" | "commands" | "sandbox" | "audit" | "checkpoints";
type RecordPath = "/zones" | "/commands" | "/sandbox";
const TABS: Tab[] = ["zones", "commands", "sandbox", "audit", "checkpoints"];
const POLICY_TABS: Tab[] = ["zones", "commands", "sandbox"];

const COMMAND_LISTS: Array<[keyof Commands, string, string | null]> = [
  ["custom_critical", "security.criticalPatterns", "e.g. rm\\s+-rf\\s+/"],
  ["custom_high", "security.highPatterns", "e.g. Remove-Item.*-Recurse"],
  ["excluded_patterns", "security.excludedPatterns", null],
  ["blocked_commands", "security.blockedCommands", "e.g. diskpart"],
];

function decisionClass(decision: string): string {
  if (decision === "deny") return "sec-decision is-deny";
  if (decision === "confirm") return "sec-decision is-confirm";
  return "sec-decision";
}

function SecurityView({ apiBaseUrl: base, serviceRunning }: ViewProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("zones");
  const [zones, setZones] = useState(DEFAULT_ZONES);
  const [commands, setCommands] = useState(DEFAULT_COMMANDS);
  const [sandbox, setSandbox] = useState(DEFAULT_SANDBOX);
  const [saving, setSaving] = useState(false);
  // the text typed into each list's field and not yet added, by "zones.<zone>" or "commands.<list>"
  const [typed, setTyped] = useState<Record<string, string>>({});
  // the text of each record as read or last saved: an edit is what differs from it
  const saved = useRef<Partial<Record<RecordPath, string>>>({});

  // the three records replace the editors' values together, when they all arrived
  const policy = useRead(
    useMemo(() => (serviceRunning ? () => api.loadPolicy(base) : null), [base, serviceRunning]),
    "Security",
  );
  useOnAnswer(policy.data, (records) => {
    if (!records) return;
    const [z, c, s] = records;
    setZones(z);
    setCommands(c);
    setSandbox(s);
    saved.current = { "/zones": JSON.stringify(z), "/commands": JSON.stringify(c), "/sandbox": JSON.stringify(s) };
  });

  /** Each record as a save sends it: what the lists hold, with what was typed into their fields. */
  const records = (): Record<RecordPath, unknown> => ({
    "/zones": withTyped(zones, typed, "zones"),
    "/commands": withTyped(commands, typed, "commands"),
    "/sandbox": sandbox,
  });

  // leaving the view (another view, workspace or server) saves the edits not yet saved, where they were read
  useSaveOnLeave("Security", (): UnsavedEdit[] => {
    if (!canSave(policy)) return [];
    const all = records();
    return (Object.keys(all) as RecordPath[]).flatMap((path) => {
      const text = JSON.stringify(all[path]);
      if (text === saved.current[path]) return [];
      return [{ text, save: () => api.saveRecord(base, path, all[path]), notSaved: t("security.leftUnsaved") }];
    });
  });

  const typedInto = (key: string) => ({
    text: typed[key] ?? "",
    onText: (text: string) => setTyped((all) => ({ ...all, [key]: text })),
  });

  // each list is read whenever its tab becomes active
  const audit = useRead<AuditEntry[]>(
    useMemo(() => (serviceRunning && tab === "audit" ? () => api.loadAudit(base) : null), [base, serviceRunning, tab]),
    "Security",
  );
  const checkpoints = useRead<Checkpoint[]>(
    useMemo(() => (serviceRunning && tab === "checkpoints" ? () => api.loadCheckpoints(base) : null), [base, serviceRunning, tab]),
    "Security",
  );
  const loadAudit = () => audit.reload();
  const loadCheckpoints = () => checkpoints.reload({ quiet: true });

  if (!serviceRunning) return <ServiceOffline icon={<Shield size={56} />} title={t("security.title")} line={t("security.backendOff")} />;

  /** Saves one record, with what was typed into its lists' fields; a refusal keeps the edit shown and says why. */
  const save = async (path: RecordPath, doneKey: string) => {
    if (!canSave(policy)) return;
    const record = records()[path];
    setSaving(true);
    try {
      await api.saveRecord(base, path, record);
      saved.current[path] = JSON.stringify(record);
      if (path === "/zones") setZones(record as typeof zones);
      if (path === "/commands") setCommands(record as Commands);
      const prefix = `${path.slice(1)}.`;
      setTyped((all) => Object.fromEntries(Object.entries(all).filter(([key]) => !key.startsWith(prefix))));
      toastSuccess(t(doneKey));
    } catch (error) {
      toastRequestFailure(t("security.saveFailed"), error, t);
    } finally {
      setSaving(false);
    }
  };

  const saveButton = (path: RecordPath, doneKey: string) => (
    <button type="button" className="btn-primary self-start" disabled={saving || !canSave(policy)} onClick={() => void save(path, doneKey)}>
      {saving && <Loader2 size={14} className="animate-spin" />}
      {t("security.save")}
    </button>
  );

  const rewind = async (id: string) => {
    if (!window.confirm(t("security.rewindConfirm", { id }))) return;
    try {
      await api.rewind(base, id);
      toastSuccess(t("security.rewound"));
    } catch (error) {
      toastRequestFailure(t("security.rewindFailed"), error, t);
    }
    // the list shows what the backend kept
    void loadCheckpoints();
  };

  /** A list's count (only of a list that was read) and its Refresh. */
  const listHeader = (text: string | null, onRefresh: () => void) => (
    <div className="flex items-center justify-between">
      <span className="text-sm text-muted-foreground">{text}</span>
      <button type="button" className="btn-secondary" onClick={onRefresh}>
        <RefreshCw size={14} />
        {t("security.refresh")}
      </button>
    </div>
  );

  const policyEditor = () => (
    <>
      {tab === "zones" && (
        <div className="sec-panel">
          <p className="text-sm text-muted-foreground">{t("security.zonesDesc")}</p>
          {ZONES.map((zone) => (
            <SecurityZoneEditor
              key={zone}
              zone={zone}
              paths={zones[zone] ?? []}
              onChange={(paths) => setZones({ ...zones, [zone]: paths })}
              typed={typedInto(`zones.${zone}`)}
            />
          ))}
          {saveButton("/zones", "security.zonesSaved")}
        </div>
      )}
      {tab === "commands" && (
        <div className="sec-panel">
          <p className="text-sm text-muted-foreground">{t("security.commandsDesc")}</p>
          {COMMAND_LISTS.map(([key, label, placeholder]) => (
            <PatternListEditor
              key={key}
              label={t(label)}
              placeholder={placeholder ?? t("security.excludedPh")}
              items={commands[key] ?? []}
              onChange={(items) => setCommands({ ...commands, [key]: items })}
              typed={typedInto(`commands.${key}`)}
            />
          ))}
          {saveButton("/commands", "security.commandsSaved")}
        </div>
      )}
      {tab === "sandbox" && (
        <div className="sec-panel">
          <p className="text-sm text-muted-foreground">{t("security.sandboxDesc")}</p>
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" role="switch" checked={sandbox.enabled} onChange={(e) => setSandbox({ ...sandbox, enabled: e.target.checked })} />
            {t("security.sandboxEnabled")}
          </label>
          <label className="flex items-center gap-2 text-sm">
            {t("security.sandboxBackend")}
            <select className="vk-input" value={sandbox.backend} onChange={(e) => setSandbox({ ...sandbox, backend: e.target.value })}>
              {SANDBOX_BACKENDS.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          {saveButton("/sandbox", "security.sandboxSaved")}
        </div>
      )}
    </>
  );

  return (
    <div className="sec-view">
      <div>
        <h2 className="text-lg font-semibold">{t("security.title")}</h2>
        <p className="text-sm text-muted-foreground">{t("security.desc")}</p>
      </div>
      <div className="flex flex-wrap gap-1" role="tablist">
        {TABS.map((id) => (
          <button key={id} type="button" role="tab" className="vk-chip" aria-selected={tab === id} onClick={() => setTab(id)}>
            {t(`security.${id}`)}
          </button>
        ))}
      </div>
      {/* the editors show the records once read; a failed read shows only its failure, never editors with defaults */}
      {POLICY_TABS.includes(tab) && (
        <ReadEditor read={policy}>{policyEditor}</ReadEditor>
      )}
      {tab === "audit" && (
        <div className="sec-panel">
          {listHeader(readSucceeded(audit) ? t("security.auditCount", { count: audit.data!.length }) : null, () => void loadAudit())}
          <ReadState read={audit} empty={<p className="vk-empty">{t("security.noAudit")}</p>}>
            {(entries) => (
              <ul className="sec-list">
                {[...entries].reverse().map((entry, index) => (
                  <li key={index} className="sec-row" data-testid="audit-entry">
                    <span className={decisionClass(entry.decision)}>{(entry.decision ?? "").toUpperCase()}</span>
                    <b>{entry.tool}</b>
                    <span className="flex-1 truncate text-muted-foreground">{entry.reason}</span>
                    <span className="text-xs text-muted-foreground">{new Date(entry.ts * 1000).toLocaleTimeString()}</span>
                  </li>
                ))}
              </ul>
            )}
          </ReadState>
        </div>
      )}
      {tab === "checkpoints" && (
        <div className="sec-panel">
          {listHeader(
            readSucceeded(checkpoints) ? t("security.checkpointCount", { count: checkpoints.data!.length }) : null,
            () => void loadCheckpoints(),
          )}
          <ReadState read={checkpoints} empty={<p className="vk-empty">{t("security.noCheckpoints")}</p>}>
            {(points) => (
              <ul className="sec-list">
                {points.map((point) => (
                  <li key={point.checkpoint_id} className="sec-row" data-testid="checkpoint">
                    <div className="min-w-0 flex-1">
                      <div className="truncate font-mono text-xs">{point.checkpoint_id}</div>
                      <div className="text-xs text-muted-foreground">
                        {point.tool_name} — {point.file_count} {t("security.files")} · {new Date(point.timestamp * 1000).toLocaleString()}
                      </div>
                    </div>
                    <button type="button" className="btn-secondary" onClick={() => void rewind(point.checkpoint_id)}>
                      {t("security.rewind")}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </ReadState>
        </div>
      )}
    </div>
  );
}

export default placeScoped(SecurityView);
