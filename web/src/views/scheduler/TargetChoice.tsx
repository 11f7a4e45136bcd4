// Which IM chat receives a task's result: targets grouped by platform and bot under a header with the
// platform's logo; a pair that is no longer listed stays selectable with a warning.
import { ChevronDown } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { PlatformLogo } from "../../im/PlatformLogo";
import { ReadFailure } from "../../ui/ReadState";
import { useDismiss } from "../../ui/useDismiss";
import type { Read } from "../../ui/useRead";
import { groupTargets, platformOf, targetEntryText, targetText, type NotifyTarget } from "./schedulerModel";

export function TargetChoice(props: {
  targets: Read<NotifyTarget[]>;
  channelId: string;
  chatId: string;
  onChange: (channelId: string, chatId: string) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const ref = useDismiss(open, () => setOpen(false));
  const pair = props.channelId && props.chatId ? `${props.channelId}|${props.chatId}` : "";
  const targets = props.targets.data ?? [];
  const chosen = targets.find((target) => `${target.channel_id}|${target.chat_id}` === pair);
  // a pair counts as gone only against a list that was read
  const stale = pair !== "" && !chosen && props.targets.data !== undefined;
  const staleText = `⚠ ${targetText(props.channelId, props.chatId)}`;
  const pick = (channelId: string, chatId: string) => {
    setOpen(false);
    props.onChange(channelId, chatId);
  };
  const current = chosen
    ? targetEntryText(chosen)
    : stale
      ? staleText
      : pair
        ? targetText(props.channelId, props.chatId)
        : t("scheduler.channelNone");
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        className={`vk-input sched-target${stale ? " is-stale" : ""}`}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={t("scheduler.channel")}
        onClick={() => setOpen(!open)}
      >
        {chosen && <PlatformLogo type={platformOf(chosen.channel_id).toLowerCase()} size={16} />}
        <span className="flex-1 truncate text-left">{current}</span>
        <ChevronDown size={14} />
      </button>
      {open && (
        <div className="sched-options" role="listbox">
          <button type="button" role="option" aria-selected={!pair} onClick={() => pick("", "")}>
            {t("scheduler.channelNone")}
          </button>
          {stale && (
            <button type="button" role="option" aria-selected onClick={() => pick(props.channelId, props.chatId)}>
              {staleText}
            </button>
          )}
          {groupTargets(targets).map((group) => (
            <div key={group.label} role="group" aria-label={group.label}>
              <div className="sched-option-head">
                <PlatformLogo type={group.platform.toLowerCase()} size={14} />
                {group.label}
              </div>
              {group.targets.map((target) => {
                const value = `${target.channel_id}|${target.chat_id}`;
                return (
                  <button key={value} type="button" role="option" aria-selected={value === pair} onClick={() => pick(target.channel_id, target.chat_id)}>
                    <PlatformLogo type={platformOf(target.channel_id).toLowerCase()} size={14} />
                    {targetEntryText(target)}
                  </button>
                );
              })}
            </div>
          ))}
        </div>
      )}
      {stale && <p className="sched-warn">{t("scheduler.channelStale")}</p>}
      {props.targets.failed ? (
        <ReadFailure read={props.targets} />
      ) : (
        !pair && props.targets.data?.length === 0 && <p className="sched-hint">{t("scheduler.channelEmpty")}</p>
      )}
    </div>
  );
}
