// Which IM chat receives a task's result: targets grouped by platform and bot, a stale pair kept selectable.
import { useTranslation } from "react-i18next";
import { groupTargets, targetEntryText, targetText, type NotifyTarget } from "./schedulerModel";

const NONE = "__none__";

export function TargetChoice(props: {
  targets: NotifyTarget[];
  channelId: string;
  chatId: string;
  onChange: (channelId: string, chatId: string) => void;
}) {
  const { t } = useTranslation();
  const pair = props.channelId && props.chatId ? `${props.channelId}|${props.chatId}` : "";
  const stale = pair !== "" && !props.targets.some((target) => `${target.channel_id}|${target.chat_id}` === pair);
  return (
    <div>
      <select
        className={`vk-input${stale ? " is-stale" : ""}`}
        aria-label={t("scheduler.channel")}
        value={pair || NONE}
        onChange={(event) => {
          const value = event.target.value;
          if (value === NONE) return props.onChange("", "");
          const bar = value.indexOf("|");
          props.onChange(value.slice(0, bar), value.slice(bar + 1));
        }}
      >
        <option value={NONE}>{t("scheduler.channelNone")}</option>
        {stale && <option value={pair}>⚠ {targetText(props.channelId, props.chatId)}</option>}
        {groupTargets(props.targets).map((group) => (
          <optgroup key={group.label} label={group.label}>
            {group.targets.map((target) => (
              <option key={`${target.channel_id}|${target.chat_id}`} value={`${target.channel_id}|${target.chat_id}`}>
                {targetEntryText(target)}
              </option>
            ))}
          </optgroup>
        ))}
      </select>
      {stale && <p className="sched-warn">{t("scheduler.channelStale")}</p>}
      {!pair && props.targets.length === 0 && <p className="sched-hint">{t("scheduler.channelEmpty")}</p>}
    </div>
  );
}
