// Group policy tab: how the bot answers in each group chat of a channel.
import { Loader2, Users } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { IS_WEB, onWsEvent } from "../../platform";
import { ReadNotes, ReadState } from "../../ui/ReadState";
import { writeShown } from "../../ui/settingWrite";
import { useRead } from "../../ui/useRead";
import { ChannelList } from "./ChannelList";
import * as api from "./imApi";
import { groupEntries, type GroupEntry, type ResponseMode } from "./imModel";

export const RESPONSE_MODES = ["global", "mention_only", "always", "disabled"] as const;
type ModeChoice = (typeof RESPONSE_MODES)[number];
const SETTLE_MS = 800;

export function ImGroupPolicyTab({ base }: { base: string }) {
  const { t } = useTranslation();
  const channels = useRead(
    useCallback(() => api.loadChannels(base), [base]),
    "IM",
  );
  const [channel, setChannel] = useState<string | null>(null);
  const groups = useRead(
    useMemo(() => (channel ? async () => groupEntries(await api.loadSessions(base, channel)) : null), [base, channel]),
    "IM",
  );
  const setGroups = (change: (list: GroupEntry[]) => GroupEntry[]) => groups.setData((list) => list && change(list));
  const [busy, setBusy] = useState<string | null>(null);

  const { reload: reloadGroups } = groups;
  useEffect(() => {
    if (!IS_WEB) return;
    return onWsEvent((event) => {
      if (event.event === "im:bot_config_changed") void reloadGroups({ quiet: true });
    });
  }, [reloadGroups]);

  const select = (next: string) => setChannel(next);

  const choose = async (group: GroupEntry, mode: ModeChoice) => {
    const current: ModeChoice = group.responseMode ?? "global";
    if (mode === current || !channel) return;
    const responseMode: ResponseMode = mode === "global" ? null : mode;
    setBusy(group.sessionId);
    const show = (shown: ResponseMode) =>
      setGroups((list) => list.map((g) => (g.sessionId === group.sessionId ? { ...g, responseMode: shown } : g)));
    // a refused write shows the group's mode as the backend holds it again, and says why
    const written = await writeShown(show, responseMode, group.responseMode, () =>
      api.saveBotConfig(base, channel, group.chatId, mode !== "disabled", responseMode),
    );
    if (written) await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    setBusy(null);
  };

  return (
    <div className="im-layout">
      <div className="im-side">
        <h3 className="font-semibold">{t("im.groupPolicyTitle")}</h3>
        <ReadNotes read={channels} empty={<p className="im-empty">{t("im.noChannels")}</p>} />
        <ChannelList channels={channels.data ?? []} selected={channel} onSelect={select} showCounts={false} />
      </div>
      <div className="im-messages">
        {!channel ? (
          <p className="im-empty">{t("im.noChannel")}</p>
        ) : (
          <ReadState
            read={groups}
            empty={
              <div className="vk-empty">
                <Users size={40} className="opacity-40" />
                <p>{t("im.groupAllowlistEmpty")}</p>
              </div>
            }
          >
            {(list) => (
              <>
                <p className="text-sm text-muted-foreground">{t("im.groupPolicyDesc")}</p>
                {list.map((group) => {
                  const current: ModeChoice = group.responseMode ?? "global";
                  const second = group.alias ? group.name : group.chatId !== group.name ? group.chatId : "";
                  return (
                    <div key={group.sessionId} className="im-group-row" data-testid={`group-row-${group.chatId}`}>
                      <div className="min-w-0 flex-1">
                        <div className={`truncate font-medium${group.alias ? " text-brand" : ""}`}>{group.alias || group.name}</div>
                        {second && <div className="truncate text-xs text-muted-foreground">{second}</div>}
                      </div>
                      {busy === group.sessionId && <Loader2 size={14} className="animate-spin" data-testid="group-busy" />}
                      <div className="im-segment" role="group">
                        {RESPONSE_MODES.map((mode) => (
                          <button key={mode} type="button" aria-pressed={mode === current} onClick={() => void choose(group, mode)}>
                            {t(`im.responseMode_${mode}`)}
                          </button>
                        ))}
                      </div>
                    </div>
                  );
                })}
              </>
            )}
          </ReadState>
        )}
      </div>
    </div>
  );
}
