// The messaging channels with their state, and the installed skills' counts.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toastError } from "../../platform";
import { requestErrorText } from "../../ui/actionError";
import { fetchJson } from "../../api/decode";
import { anyObject } from "../../api/shapes";
import type { EnvMap } from "../../api/envText";
import { imHealthFromChannels, type ImChannelHealth, type SkillSummary } from "../../api/statusData";
import { IM_PLATFORM_ICONS } from "../../im/platformIcons";
import { ReadFailed } from "../../ui/ReadState";
import { Dot } from "./Dot";
import { channelId, IM_STATUS_CHANNELS, imRowState, type ImLabel } from "./rowState";

const LABEL_KEYS: Record<Exclude<ImLabel, "dash">, string> = {
  disabled: "status.disabled",
  online: "status.online",
  offline: "status.offline",
  configured: "status.configured",
  keyMissing: "status.keyMissing",
};

export interface ChannelsCardProps {
  env: EnvMap;
  health: Record<string, ImChannelHealth>;
  setHealth: (health: Record<string, ImChannelHealth>) => void;
  serviceRunning: boolean;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  busy: boolean;
}

export function ChannelsCard({ env, health, setHealth, serviceRunning, shouldUseHttpApi, httpApiBase, busy }: ChannelsCardProps) {
  const { t } = useTranslation();
  const [checking, setChecking] = useState(false);

  const checkAll = async () => {
    if (!shouldUseHttpApi) {
      toastError(t("status.needServiceRunning"));
      return;
    }
    setChecking(true);
    try {
      setHealth(imHealthFromChannels((await fetchJson(`${httpApiBase}/api/im/channels`, anyObject)).channels));
    } catch (error) {
      toastError(requestErrorText(error, t));
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className="card flex flex-col gap-2" data-testid="im-card">
      <div className="flex items-center justify-between gap-2">
        <h3 className="font-semibold">{t("status.imChannels")}</h3>
        <button type="button" className="btn-secondary" disabled={checking || busy} onClick={() => void checkAll()}>
          {checking ? (
            <>
              <span className="spinner" /> {t("status.checking")}
            </>
          ) : (
            t("status.checkAll")
          )}
        </button>
      </div>
      {IM_STATUS_CHANNELS.map((channel) => {
        const id = channelId(channel);
        const row = imRowState(channel, env, health[id], serviceRunning);
        return (
          <div key={id} className="flex items-center gap-2 text-sm" data-testid={`im-${id}`}>
            <Dot state={row.dot} />
            {IM_PLATFORM_ICONS[id]}
            <span className="flex-1">{channel.nameKey ? t(channel.nameKey) : channel.name}</span>
            <span className="text-muted-foreground text-xs">{row.label === "dash" ? "—" : t(LABEL_KEYS[row.label])}</span>
          </div>
        );
      })}
    </div>
  );
}

export interface SkillsCardProps {
  summary: SkillSummary | null;
  /** The last read failed: its counts are not shown. */
  failure: { error: unknown } | null;
  onRetry: () => void;
  onManage: () => void;
}

export function SkillsCard({ summary, failure, onRetry, onManage }: SkillsCardProps) {
  const { t } = useTranslation();
  return (
    <div className="card flex flex-col gap-2" data-testid="skills-card">
      <h3 className="font-semibold">Skills</h3>
      {failure ? (
        <ReadFailed error={failure.error} onRetry={onRetry} />
      ) : summary ? (
        <dl className="grid grid-cols-2 gap-1 text-sm">
          <dt>{t("status.total")}</dt>
          <dd>{summary.count}</dd>
          <dt>{t("skills.system")}</dt>
          <dd>{summary.systemCount}</dd>
          <dt>{t("skills.external")}</dt>
          <dd>{summary.externalCount}</dd>
        </dl>
      ) : (
        <p className="text-muted-foreground text-sm">{t("status.skillsNA")}</p>
      )}
      <button type="button" className="btn-secondary w-full" onClick={onManage}>
        {t("status.manageSkills")}
      </button>
    </div>
  );
}
