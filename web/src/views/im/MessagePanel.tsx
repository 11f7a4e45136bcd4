// The messages of the selected session: date filter, older pages on scrolling up, one box per message.
import { Loader2, MessageSquare } from "lucide-react";
import { Fragment, useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ReadLoading } from "../../ui/ReadState";
import { ChainSummaryList } from "./ChainSummaryList";
import { ImMessageText } from "./ImMessageText";
import type { ImMessage } from "./imModel";

export interface MessagePanelProps {
  hasSession: boolean;
  /** The channels or sessions to pick from could not be read: no session is not "no messages". */
  listFailed: boolean;
  /** The session's newest messages were read (else they are on their way, or `failure` says why not). */
  loaded: boolean;
  /** Why the newest messages could not be read, with its Retry. */
  failure: ReactNode;
  messages: ImMessage[];
  total: number;
  dateFrom: string;
  dateTo: string;
  onDates: (from: string, to: string) => void;
  loadingOlder: boolean;
  /** Asks for the page before the loaded messages; resolves once it is in the list. */
  onReachTop: () => Promise<boolean>;
  /** Changes when the list should jump to its end (a session was selected and its messages arrived). */
  scrollToken: number;
}

const localDate = (value: string | number) => new Date(value).toLocaleDateString();
const localTime = (value: string | number) =>
  new Date(value).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

function roleKey(role: string): string {
  if (role === "user") return "im.user";
  if (role === "system") return "im.system";
  return "im.bot";
}

export function MessagePanel(props: MessagePanelProps) {
  const { t } = useTranslation();
  const scrollRef = useRef<HTMLDivElement>(null);
  const markerRef = useRef<HTMLDivElement>(null);
  const heightBeforePrepend = useRef<number | null>(null);
  const reachTop = useRef(props.onReachTop);
  reachTop.current = props.onReachTop;

  useLayoutEffect(() => {
    const box = scrollRef.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [props.scrollToken]);

  useLayoutEffect(() => {
    const box = scrollRef.current;
    if (!box || heightBeforePrepend.current === null) return;
    box.scrollTop += box.scrollHeight - heightBeforePrepend.current;
    heightBeforePrepend.current = null;
  }, [props.messages]);

  useEffect(() => {
    const marker = markerRef.current;
    if (!marker || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        const height = scrollRef.current?.scrollHeight ?? 0;
        void reachTop.current().then((grew) => {
          if (grew) heightBeforePrepend.current = height;
        });
      },
      { root: scrollRef.current, threshold: 0.1 },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [props.hasSession]);

  if (!props.hasSession) {
    if (props.listFailed) return null;
    return (
      <div className="vk-empty">
        <MessageSquare size={48} className="opacity-40" />
        <p>{t("im.noMessages")}</p>
      </div>
    );
  }

  return (
    <div className="im-messages">
      <h3 className="font-semibold">
        {t("im.messages")}
        {props.loaded && !props.failure && ` (${props.total})`}
      </h3>
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <label className="flex items-center gap-1">
          {t("im.dateFrom")}
          <input type="date" className="im-input" value={props.dateFrom} onChange={(e) => props.onDates(e.target.value, props.dateTo)} />
        </label>
        <label className="flex items-center gap-1">
          {t("im.dateTo")}
          <input type="date" className="im-input" value={props.dateTo} onChange={(e) => props.onDates(props.dateFrom, e.target.value)} />
        </label>
        {(props.dateFrom || props.dateTo) && (
          <button type="button" className="btn-link" onClick={() => props.onDates("", "")}>
            {t("im.clearFilter")}
          </button>
        )}
      </div>
      <div ref={scrollRef} className="im-message-scroll" data-testid="message-scroll">
        <div ref={markerRef} data-testid="older-marker" style={{ height: 1 }} />
        {props.loadingOlder && <Loader2 size={16} className="animate-spin mx-auto" data-testid="older-spinner" />}
        {props.failure}
        {props.messages.length === 0 &&
          !props.failure &&
          (props.loaded ? <p className="im-empty">{t("im.noMessages")}</p> : <ReadLoading />)}
        {props.messages.map((message, index) => {
          const date = localDate(message.timestamp);
          const newDay = index === 0 || localDate(props.messages[index - 1].timestamp) !== date;
          const fromUser = message.role === "user";
          return (
            <Fragment key={message.id}>
              {newDay && <div className="im-date-sep">{date}</div>}
              <div className="im-message" data-testid="im-message">
                <div className="flex items-center gap-2 text-xs text-muted-foreground">
                  <span className="im-badge">{t(roleKey(message.role))}</span>
                  <span>{localTime(message.timestamp)}</span>
                </div>
                {!fromUser && message.chain_summary && message.chain_summary.length > 0 && (
                  <ChainSummaryList items={message.chain_summary} />
                )}
                <div className={`im-message-box${fromUser ? " is-user" : ""}`}>
                  <ImMessageText content={message.content} />
                </div>
              </div>
            </Fragment>
          );
        })}
      </div>
    </div>
  );
}
