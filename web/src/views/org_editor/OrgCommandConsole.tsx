// Chat-like console that sends an instruction to the organisation or one node and follows it to the result.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { sendWrite } from "../../api/backendWrite";
import { fetchJson } from "../../api/decode";
import { answerList, optNumber, optText } from "../../api/shapes";
import { requestErrorText, toastRequestFailure } from "../../ui/actionError";
import { MarkdownText } from "../../ui/MarkdownText";
import { ReadFailure } from "../../ui/ReadState";
import { useOnAnswer, useRead } from "../../ui/useRead";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { i18n } from "../../i18n";
import { quoteLines, runOrgCommand } from "../../org/orgCommand";
import {
  CONSOLE_STYLE,
  consoleMessageId,
  conversationId,
  fromHistory,
  type ConsoleMessage,
} from "./consoleModel";

export interface OrgCommandConsoleProps {
  apiBaseUrl: string;
  orgId: string;
  orgName?: string;
  nodeId?: string | null;
  nodeTitle?: string;
  compact?: boolean;
  onClose?: () => void;
}

const historyShape = z.object({
  messages: answerList(
    z.object({
      id: optText.catch(undefined),
      role: z.enum(["user", "assistant", "system"]).optional().catch(undefined),
      content: optText.catch(undefined),
      timestamp: z.union([z.string(), optNumber]).catch(undefined),
    }),
  ),
});

export function OrgCommandConsole({ apiBaseUrl, orgId, orgName, nodeId = null, nodeTitle, compact, onClose }: OrgCommandConsoleProps) {
  const conversation = conversationId(orgId, nodeId);
  const sessionUrl = `${apiBaseUrl}/api/sessions/${encodeURIComponent(conversation)}`;
  const history = useRead(
    useCallback(async () => (await fetchJson(`${sessionUrl}/history`, historyShape)).messages.map(fromHistory), [sessionUrl]),
    "OrgConsole",
  );
  const [messages, setMessages] = useState<ConsoleMessage[]>([]);
  const [busy, setBusy] = useState(false);
  const [input, setInput] = useState("");
  // an instruction typed and not sent is told when the console goes (another node, organisation, view or place)
  useUnsavedForm("OrgConsole", () =>
    input.trim() ? i18n.t("orgEditor.commandLeftUnsent", { name: nodeId ? nodeTitle || nodeId : orgName || orgId }) : null,
  );
  const listEnd = useRef<HTMLDivElement>(null);

  // the backend keeps the conversation: each history read replaces what is shown
  useOnAnswer(history.data, (shown) => setMessages(shown ?? []));

  useEffect(() => listEnd.current?.scrollIntoView?.({ block: "end" }), [messages]);

  const update = (id: string, patch: Partial<ConsoleMessage>) =>
    setMessages((list) => list.map((message) => (message.id === id ? { ...message, ...patch } : message)));

  const send = async () => {
    const text = input.trim();
    if (!text || busy) return;
    const pendingId = consoleMessageId();
    const now = Date.now();
    // a history read asked before never replaces the exchange under way
    history.edited();
    setMessages((list) => [
      ...list,
      { id: consoleMessageId(), role: "user", content: text, timestamp: now },
      { id: pendingId, role: "assistant", content: "思考中...", timestamp: now, streaming: true },
    ]);
    setInput("");
    setBusy(true);
    try {
      const { text: result, lines } = await runOrgCommand(
        apiBaseUrl,
        { org: { id: orgId, name: orgName ?? "", icon: "" }, nodeId, content: text },
        (progress) => update(pendingId, { content: quoteLines(progress.slice(-8)) }),
        CONSOLE_STYLE,
      );
      update(pendingId, { content: lines.length ? `${quoteLines(lines)}\n\n---\n\n${result}` : result, streaming: false });
    } catch (error) {
      update(pendingId, { role: "system", content: `发送失败: ${requestErrorText(error)}`, streaming: false });
    } finally {
      setBusy(false);
    }
  };

  const clear = () => {
    const before = messages;
    history.edited();
    setMessages([]);
    // a history the backend kept shows again, and the user is told
    void sendWrite(sessionUrl, { method: "DELETE" }).catch((error: unknown) => {
      setMessages(before);
      toastRequestFailure(i18n.t("orgEditor.consoleClearFailed"), error);
    });
  };

  const title = nodeId ? `对话 · ${nodeTitle || nodeId}` : orgName !== undefined ? `${orgName || "组织"} · 指挥台` : "组织指挥台";

  return (
    <div className={compact ? "org-console compact" : "org-console"} data-testid="org-console">
      {!compact && (
        <header className="org-console-head">
          <span className="org-live-dot" />
          <b>{title}</b>
          <span className="org-topbar-spacer" />
          {messages.length > 0 && (
            <button type="button" onClick={clear}>
              清空历史
            </button>
          )}
          {onClose && (
            <button type="button" aria-label="关闭" onClick={onClose}>
              ✕
            </button>
          )}
        </header>
      )}
      <div className="org-console-list">
        <ReadFailure read={history} />
        {messages.length > 0 ? (
          messages.map((message) => (
            <div key={message.id} className={`org-console-msg ${message.role}`}>
              {message.role === "user" || message.streaming ? (
                <div className="whitespace-pre-wrap break-words">
                  {message.content}
                  {message.streaming && <span className="org-blink"> ●</span>}
                </div>
              ) : (
                <MarkdownText text={message.content} />
              )}
            </div>
          ))
        ) : history.failed ? null : history.data === undefined ? (
          <div className="org-spinner" aria-label="加载中" />
        ) : (
          <div className="org-console-empty">
            <p>{nodeId ? "向该节点发送指令开始对话" : "向组织发送指令，AI 团队将协作执行"}</p>
            <small>Shift+Enter 换行，Enter 发送</small>
          </div>
        )}
        <div ref={listEnd} />
      </div>
      {compact && messages.length > 0 && (
        <button type="button" className="org-console-clear" onClick={clear}>
          清空对话记录
        </button>
      )}
      <div className="org-console-input">
        <textarea
          rows={1}
          value={input}
          placeholder={nodeId ? "输入指令..." : "输入组织命令..."}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter" || event.shiftKey) return;
            if (event.nativeEvent.isComposing || event.keyCode === 229) return;
            event.preventDefault();
            void send();
          }}
        />
        <button type="button" aria-label="发送" disabled={busy || !input.trim()} onClick={() => void send()}>
          {busy ? <span className="org-spinner small" /> : "➤"}
        </button>
      </div>
    </div>
  );
}
