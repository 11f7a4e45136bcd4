// Side panel with nothing selected: operation mode, brief, persona and the organisation actions.
import { sendWrite } from "../../api/backendWrite";
import { toastRequestFailure } from "../../ui/actionError";
import { OrgBlackboardPanel } from "./OrgBlackboardPanel";
import type { OrgRecord, UserPersona } from "./orgModel";
import { CoreBusinessCard, PersonaCard } from "./OrgSettingsCards";
import { FilePickButton } from "./panelKit";
import { i18n } from "../../i18n";

interface Props {
  org: OrgRecord;
  apiBaseUrl: string;
  live: boolean;
  blackboardKey: number;
  /** Counts the resets: each one empties the blackboard list before it is read again. */
  resetCount: number;
  onChange: (patch: Partial<OrgRecord>) => void;
  onReset: () => void;
  onExport: () => void;
  onImport: (file: File) => void;
}

const MODES = [
  ["command", "命令模式", "通过聊天或命令面板下达任务，按需执行"],
  ["autonomous", "自主模式", "组织根据核心业务自动运转，顶层负责人持续运营"],
] as const;

export function OrgSettingsPanel({ org, apiBaseUrl, live, blackboardKey, resetCount, onChange, onReset, onExport, onImport }: Props) {
  const trigger = (what: string) =>
    void sendWrite(`${apiBaseUrl}/api/orgs/${encodeURIComponent(org.id)}/${what}/trigger`).catch((error: unknown) =>
      toastRequestFailure(i18n.t("orgEditor.triggerFailed"), error),
    );
  const mode = org.operation_mode ?? "command";
  return (
    <aside className="org-panel org-settings-panel" aria-label="组织设置">
      <header className="org-panel-head">
        <h3>组织设置</h3>
      </header>
      <div className="org-tab">
        <section className="org-card">
          <b>运行模式</b>
          {MODES.map(([key, label, note]) => (
            <label key={key} className="org-check">
              <input type="radio" name="org-mode" checked={mode === key} onChange={() => onChange({ operation_mode: key })} />
              <span>
                {label} <small>{note}</small>
              </span>
            </label>
          ))}
        </section>
        {mode === "autonomous" && (
          <CoreBusinessCard value={org.core_business ?? ""} onChange={(text) => onChange({ core_business: text })} />
        )}
        <PersonaCard persona={org.user_persona} onChange={(persona: UserPersona) => onChange({ user_persona: persona })} />
        <section className="org-card">
          <b>操作</b>
          <div className="org-row org-wrap">
            <button type="button" className="org-danger" onClick={onReset}>
              重置组织
            </button>
            <button type="button" onClick={onExport}>
              导出配置
            </button>
            <FilePickButton label="导入配置" accept=".json" testId="settings-import-file" onPick={onImport} />
            {live && (
              <>
                <button type="button" onClick={() => trigger("heartbeat")}>
                  触发心跳
                </button>
                <button type="button" onClick={() => trigger("standup")}>
                  触发晨会
                </button>
              </>
            )}
          </div>
        </section>
        <OrgBlackboardPanel key={resetCount} apiBaseUrl={apiBaseUrl} orgId={org.id} reloadKey={blackboardKey} />
      </div>
    </aside>
  );
}
