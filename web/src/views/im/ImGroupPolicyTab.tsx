// Group policy tab: how the bot answers in each group chat of a channel.
import { Loader2, Users } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { IS_WEB, onWsEvent } from "../../platform";
import { ChannelList } from "./ChannelList";
import * as api from "./imApi";
import { groupEntries, type GroupEntry, type ImChannelEntry, type ResponseMode } from "./imModel";

export const RESPONSE_MODES = ["global", "mention_only", "always", "disabled"] as const;
type ModeChoice = (typeof RESPONSE_MODES)[number];
const SETTLE_MS = 800;

export function ImGroupPolicyTab({ base }: { base: string }) {
  const { t } = useTranslation();
  const [channels, setChannels] = useState<ImChannelEntry[]>([]);
  const [channel, setChannel] = useState<string | null>(null);
  const [groups, setGroups] = useState<GroupEntry[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const channelRef = useRef(channel);
  channelRef.current = channel;

  useEffect(() => {
    api.loadChannels(base).then(setChannels, () => undefined);
  }, [base]);

  const loadGroups = useCallback(
    async (target: string) => {
      try {
        const list = groupEntries(await api.loadSessions(base, target));
        if (channelRef.current === target) setGroups(list);
      } catch {
        // keep what the list held
      }
    },
    [base],
  );

  useEffect(() => {
    if (!IS_WEB) return;
    return onWsEvent((event) => {
      if (event.event === "im:bot_config_changed" && channelRef.current) void loadGroups(channelRef.current);
    });
  }, [loadGroups]);

  const select = (next: string) => {
    channelRef.current = next;
    setChannel(next);
    setGroups([]);
    void loadGroups(next);
  };

  const choose = async (group: GroupEntry, mode: ModeChoice) => {
    const current: ModeChoice = group.responseMode ?? "global";
    if (mode === current || !channel) return;
    const responseMode: ResponseMode = mode === "global" ? null : mode;
    setBusy(group.sessionId);
    setGroups((list) => list.map((g) => (g.sessionId === group.sessionId ? { ...g, responseMode } : g)));
    try {
      await api.saveBotConfig(base, channel, group.chatId, mode !== "disabled", responseMode);
    } catch {
      // the backend's next answer shows the real state
    }
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    setBusy(null);
  };

  return (
    <div className="im-layout">
      <div className="im-side">
        <h3 className="font-semibold">{t("im.groupPolicyTitle")}</h3>
        <ChannelList channels={channels} selected={channel} onSelect={select} showCounts={false} />
      </div>
      <div className="im-messages">
        {!channel ? (
          <p className="im-empty">{t("im.noChannel")}</p>
        ) : groups.length === 0 ? (
          <div className="vk-empty">
            <Users size={40} className="opacity-40" />
            <p>{t("im.groupAllowlistEmpty")}</p>
          </div>
        ) : (
          <>
            <p className="text-sm text-muted-foreground">{t("im.groupPolicyDesc")}</p>
            {groups.map((group) => {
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
      </div>
    </div>
  );
}
