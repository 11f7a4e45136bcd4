// The channel column of both tabs: state mark, platform logo, name and (messages tab) session count.
import * as Tooltip from "@radix-ui/react-tooltip";
import { AlertCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { PlatformLogo } from "../../im/PlatformLogo";
import { channelDisplayName, channelIconType, type ImChannelEntry } from "./imModel";

function StatusMark({ entry }: { entry: ImChannelEntry }) {
  if (entry.status === "online") return <span className="im-dot is-online" data-testid="status-online" />;
  if (!entry.error) return <span className="im-dot" data-testid="status-offline" />;
  return (
    <Tooltip.Provider delayDuration={200}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <span className="text-destructive" data-testid="status-error" aria-label={entry.error}>
            <AlertCircle size={14} />
          </span>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content className="card text-xs whitespace-pre-wrap" style={{ maxWidth: 320 }} sideOffset={4}>
            {entry.error}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

export function ChannelList(props: {
  channels: ImChannelEntry[];
  selected: string | null;
  onSelect: (channel: string) => void;
  showCounts: boolean;
}) {
  const { t, i18n } = useTranslation();
  // the caller says whether an empty list is really empty or a failed read
  if (props.channels.length === 0) return null;
  return (
    <ul className="im-list" aria-label={t("im.channels")}>
      {props.channels.map((entry) => (
        <li key={entry.channel}>
          <button
            type="button"
            className={`im-list-row${props.selected === entry.channel ? " is-selected" : ""}`}
            aria-pressed={props.selected === entry.channel}
            onClick={() => props.onSelect(entry.channel)}
          >
            <StatusMark entry={entry} />
            <PlatformLogo type={channelIconType(entry)} size={20} />
            <span className="flex-1 truncate text-left">{channelDisplayName(entry, t, (key) => i18n.exists(key))}</span>
            {props.showCounts && <span className="text-xs text-muted-foreground">{entry.sessionCount ?? 0}</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}
