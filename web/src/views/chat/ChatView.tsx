// The chat with the backend's agent: conversations, streamed replies, the composer and its commands.
import { Layers, MessageSquare, PanelRight, Plus, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { postJson } from "../../api/backendWrite";
import type { ViewProps } from "../../services/AppServices";
import type { ChatEndpointSummary } from "../../api/statusData";
import { changeLanguage } from "../../i18n";
import {
  IS_DESKTOP,
  IS_MOBILE_APP,
  IS_MOBILE_BROWSER,
  logger,
  setThemePreference,
  type ThemePreference,
} from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { useNarrow } from "../../ui/useNarrow";
import { AgentIcon } from "./AgentIcon";
import type { PreviewImage } from "./ArtifactCard";
import { AttachmentChips } from "./AttachmentChips";
import { ChatEngine, RESUME_REASON, type EngineHost } from "./chatEngine";
import { ComposerToolbar } from "./ComposerToolbar";
import { ConversationSidebar } from "./ConversationSidebar";
import { formatAskAnswer } from "./formatAskAnswer";
import { clientId, newId } from "./ids";
import { ImagePreviewOverlay } from "./ImagePreviewOverlay";
import { MessageRow, type DisplayMode } from "./MessageRow";
import { requestErrorText } from "../../ui/actionError";
import { findOrg, orgTarget, quoteLines, runOrgCommand, type OrgEntry } from "../../org/orgCommand";
import { AgentPicker, EndpointPicker, OrgPicker } from "./Pickers";
import { PlanBar } from "./PlanBar";
import { QueueList } from "./QueueList";
import { SecurityConfirmDialog, type SecurityDecision } from "./SecurityConfirmDialog";
import { menuCommands, parseSlash, type SlashCommand, type SlashContext } from "./slashCommands";
import { KEYS, loadThinkingDepth, loadThinkingMode, readText, writeText } from "./storage";
import { SlashIcon } from "./SlashIcon";
import { SubAgentPanel } from "./SubAgentPanel";
import {
  isPlanUnfinished,
  type ChatMessage,
  type ChatMode,
  type QueuedMessage,
  type SecurityRequest,
  type ThinkingDepth,
  type ThinkingMode,
} from "./types";
import { PICKER_ACCEPT, useAttachments } from "./useAttachments";
import { useChatResources } from "./useChatResources";
import { useConversations } from "./useConversations";
import "./chat.css";
import { placeScoped } from "../../services/placeScoped";

const NARROW_PX = 768;
// The view's width below which the conversation sidebar lies over the messages instead of
// beside them: the composer's toolbar and the sidebar's 260 px no longer fit side by side.
const WIDE_VIEW_PX = 640;
const BOTTOM_SLACK_PX = 80;
const STREAM_SCROLL_MS = 120;
const RERENDER_MS = 30_000;
const STOP_CHECK_MS = 2000;
const THEMES: ThemePreference[] = ["system", "light", "dark"];

const NO_ENDPOINTS: ChatEndpointSummary[] = [];
/** The page event that turns the organisation mode on: an organisation id, perhaps a node. */
const activationShape = z.object({ orgId: z.string().optional().catch(undefined), nodeId: z.string().optional().catch(undefined) });

export interface ChatViewProps extends ViewProps {
  /** The shell's enabled endpoints with their health. */
  endpoints?: ChatEndpointSummary[];
}

interface SendOptions {
  text?: string;
  convId?: string;
  display?: string;
  mode?: ChatMode;
}

function ChatView(props: ChatViewProps) {
  const { apiBaseUrl, serviceRunning, visible, multiAgentEnabled } = props;
  const endpoints = props.endpoints ?? NO_ENDPOINTS;
  const { t } = useTranslation();
  const [, setTick] = useState(0);
  const rerender = useCallback(() => setTick((n) => n + 1), []);
  const engineRef = useRef<ChatEngine | null>(null);
  const streams = useCallback(() => engineRef.current, []);
  const conv = useConversations({ apiBaseUrl, serviceRunning, streams });
  const resources = useChatResources({ apiBaseUrl, serviceRunning, visible, multiAgentEnabled });

  // Display and composer settings.
  const [displayMode, setDisplayMode] = useState<DisplayMode>(() => (readText(KEYS.displayMode) === "bubble" ? "bubble" : "flat"));
  const [showChain, setShowChain] = useState(() => readText(KEYS.showChain) !== "false");
  const [thinkingMode, setThinkingModeState] = useState<ThinkingMode>(loadThinkingMode);
  const [depth, setDepthState] = useState<ThinkingDepth>(loadThinkingDepth);
  const [mode, setMode] = useState<ChatMode>("agent");
  const [endpoint, setEndpoint] = useState("auto");
  const [profileId, setProfileId] = useState("default");
  // What was typed and not sent stays with its conversation and server while the page runs,
  // through a stopped service and a visit to another server.
  const [text, setTextState] = useState(() => conv.store.draft(conv.activeRef.current));
  const draftFor = useRef(conv.activeRef.current);
  const setText = useCallback(
    (value: string) => {
      setTextState(value);
      conv.store.setDraft(draftFor.current, value);
    },
    [conv.store],
  );
  const [menuIndex, setMenuIndex] = useState(0);
  const [menuClosed, setMenuClosed] = useState(false);
  const [queue, setQueue] = useState<QueuedMessage[]>([]);
  const [security, setSecurity] = useState<SecurityRequest | null>(null);
  const [preview, setPreview] = useState<PreviewImage | null>(null);
  const [sidebarOpen, setSidebarOpen] = useState(() => window.innerWidth > NARROW_PX);
  const [sidebarPinned, setSidebarPinned] = useState(() => readText(KEYS.sidebarPinned) === "true");
  const layout = useNarrow(() => window.innerWidth <= NARROW_PX, WIDE_VIEW_PX);
  const narrow = layout.narrow;
  const [orgMode, setOrgMode] = useState(false);
  const [orgId, setOrgId] = useState<string | null>(null);
  const [nodeId, setNodeId] = useState<string | null>(null);
  const [orgRunning, setOrgRunning] = useState(false);

  const textRef = useRef(text);
  textRef.current = text;
  const queueRef = useRef(queue);
  queueRef.current = queue;
  const orgRunningRef = useRef(orgRunning);
  orgRunningRef.current = orgRunning;
  const composerRef = useRef<HTMLTextAreaElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const paneRef = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const jumpRequested = useRef(true);
  const lastStreamScroll = useRef(0);

  const { showMessages, messagesRef, getConversation } = conv;
  const addSystem = useCallback(
    (content: string) => showMessages([...messagesRef.current, { id: newId(), role: "system", content, timestamp: Date.now() }]),
    [showMessages, messagesRef],
  );
  const files = useAttachments({ apiBaseUrl, addSystem });

  const setThinkingMode = (value: ThinkingMode) => {
    setThinkingModeState(value);
    writeText(KEYS.thinkingMode, value);
  };
  const setDepth = (value: ThinkingDepth) => {
    setDepthState(value);
    writeText(KEYS.thinkingDepth, value);
  };

  // The engine reads the view's current state through refs, so one instance serves the view's whole life.
  const hostRef = useRef<EngineHost | null>(null);
  hostRef.current = {
    apiBaseUrl: () => apiBaseUrl,
    store: conv.store,
    openConvId: () => conv.activeRef.current,
    setShown: (id, messages) => {
      if (conv.activeRef.current === id) conv.showMessages(messages);
    },
    shownMessages: () => conv.messagesRef.current,
    getConversation: conv.getConversation,
    updateConversation: conv.updateConversation,
    markBusy: conv.markBusy,
    subAgentsChanged: rerender,
    streamsChanged: rerender,
    streamEnded: (id) => sendNextQueued(id),
    reloadProfiles: resources.reloadProfiles,
    effects: {
      securityConfirm: setSecurity,
      uiPreference: (theme, language) => {
        if (THEMES.includes(theme as ThemePreference)) setThemePreference(theme as ThemePreference);
        if (typeof language === "string" && language) void changeLanguage(language);
      },
      contextUsage: (tokens, limit) =>
        resources.setContext((prev) => ({ tokens: tokens ?? prev.tokens, limit: limit ?? prev.limit })),
    },
    t: (key, options) => t(key, options ?? {}),
  };
  if (!engineRef.current) {
    const host = new Proxy({} as EngineHost, { get: (_target, key) => hostRef.current![key as keyof EngineHost] });
    engineRef.current = new ChatEngine(host);
  }
  const engine = engineRef.current;
  useEffect(() => () => engine.dispose(), [engine]);

  const activeId = conv.activeId;
  const streaming = engine.isStreaming(activeId);
  const busyHere = conv.isBusyElsewhere(activeId);

  // Page resumes abort live streams; their replies come back through recovery.
  useEffect(() => {
    if (!(IS_DESKTOP || IS_MOBILE_APP || IS_MOBILE_BROWSER)) return;
    const onResume = () => {
      if (!engine.streamingIds().length) return;
      logger.warn("Chat", "SSE stream aborted after app resume");
      engine.abortAll(RESUME_REASON);
    };
    window.addEventListener("zelmorvin_app_resumed", onResume);
    return () => window.removeEventListener("zelmorvin_app_resumed", onResume);
  }, [engine]);

  useEffect(() => {
    const timer = setInterval(rerender, RERENDER_MS);
    return () => clearInterval(timer);
  }, [rerender]);

  // The conversation sidebar starts open only where it fits beside the messages.
  const sidebarStarted = useRef(false);
  useEffect(() => {
    if (!layout.measured || sidebarStarted.current) return;
    sidebarStarted.current = true;
    if (layout.narrow) setSidebarOpen(false);
  }, [layout.measured, layout.narrow]);

  // An organisation activated elsewhere in the page.
  useEffect(() => {
    const onActivate = (event: Event) => {
      const detail = activationShape.safeParse(event instanceof CustomEvent ? event.detail : undefined).data;
      if (!detail?.orgId) return;
      setOrgMode(true);
      setOrgId(detail.orgId);
      setNodeId(detail.nodeId ?? null);
    };
    window.addEventListener("zelmorvin_activate_org", onActivate);
    return () => window.removeEventListener("zelmorvin_activate_org", onActivate);
  }, []);

  // The pickers and the composer follow the open conversation: only when another one opens, so a
  // choice made before the first conversation exists stays for its first send.
  useEffect(() => {
    if (draftFor.current !== activeId) {
      draftFor.current = activeId;
      setTextState(conv.store.draft(activeId));
    }
    const c = activeId ? getConversation(activeId) : undefined;
    if (multiAgentEnabled) setProfileId(c?.agentProfileId ?? "default");
    setEndpoint(c?.endpointId ?? "auto");
    jumpRequested.current = true;
  }, [activeId, multiAgentEnabled, getConversation, conv.store]);

  useEffect(() => {
    if (endpoints.length && endpoint !== "auto" && !endpoints.some((e) => e.name === endpoint)) setEndpoint("auto");
  }, [endpoints, endpoint]);

  // Scrolling: a requested jump goes to the bottom at once; at the bottom the pane follows new content.
  // Hidden, the pane waits; shown again, it jumps to the bottom.
  const wasVisible = useRef(visible);
  useEffect(() => {
    const pane = paneRef.current;
    const shownAgain = visible && !wasVisible.current;
    wasVisible.current = visible;
    if (!pane || !visible) return;
    if (shownAgain) jumpRequested.current = true;
    if (jumpRequested.current) {
      jumpRequested.current = false;
      pane.scrollTop = pane.scrollHeight;
      return;
    }
    if (!atBottom.current) return;
    if (streaming) {
      const follow = () => {
        // the user may have scrolled up since this was scheduled
        if (!atBottom.current) return;
        lastStreamScroll.current = Date.now();
        pane.scrollTop = pane.scrollHeight;
      };
      // Throttled, but the last piece of a burst is still followed once the interval is over.
      const wait = lastStreamScroll.current + STREAM_SCROLL_MS - Date.now();
      if (wait <= 0) return follow();
      const timer = window.setTimeout(follow, wait);
      return () => window.clearTimeout(timer);
    } else {
      pane.scrollTo?.({ top: pane.scrollHeight, behavior: "smooth" });
    }
  }, [conv.messages, streaming, visible]);

  // --- sending ---------------------------------------------------------------

  const slashContext = (): SlashContext => ({
    endpointNames: endpoints.map((e) => e.name),
    chooseEndpoint: chooseEndpoint,
    mode,
    setMode,
    clearMessages: () => conv.showMessages([]),
    setComposer: setText,
    addSystem,
    orgs: resources.orgs,
    orgMode,
    enterOrg,
    leaveOrg,
    thinkingMode,
    setThinkingMode,
    thinkingDepth: depth,
    setThinkingDepth: setDepth,
  });

  const runCommand = (command: SlashCommand, arg: string) => {
    setText("");
    setMenuClosed(false);
    command.run(arg, slashContext());
  };

  function enterOrg(org: OrgEntry) {
    setOrgMode(true);
    setOrgId(org.id);
  }
  function leaveOrg() {
    setOrgMode(false);
    setOrgId(null);
  }
  function chooseEndpoint(value: string) {
    setEndpoint(value);
    const id = conv.activeRef.current;
    if (id)
      conv.changeConversations((list) =>
        list.map((c) => {
          if (c.id !== id) return c;
          const { endpointId: _old, ...rest } = c;
          return value === "auto" ? rest : { ...rest, endpointId: value };
        }),
      );
  }
  const chooseProfile = (value: string) => {
    setProfileId(value);
    const id = conv.activeRef.current;
    if (id) conv.updateConversation(id, () => ({ agentProfileId: value }));
  };

  const sendOrgCommand = async (typed: string, target: NonNullable<ReturnType<typeof orgTarget>>) => {
    const openId = conv.activeRef.current;
    const reply: ChatMessage = { id: newId(), role: "assistant", content: "", timestamp: Date.now(), streaming: true };
    conv.showMessages([...conv.messagesRef.current, { id: newId(), role: "user", content: typed, timestamp: Date.now() }, reply]);
    setText("");
    setOrgRunning(true);
    const setReply = (change: Partial<ChatMessage>) => {
      if (conv.activeRef.current !== openId) return;
      conv.showMessages(conv.messagesRef.current.map((m) => (m.id === reply.id ? { ...m, ...change } : m)));
    };
    try {
      const { text: result, lines } = await runOrgCommand(apiBaseUrl, target, (progress) =>
        setReply({ content: quoteLines(progress.slice(-8)) }),
      );
      const head = lines.length ? `${quoteLines(lines)}\n\n---\n\n` : "";
      setReply({ content: `${head}**[${target.org.name || target.org.id}]** ${result}`, streaming: false });
    } catch (error) {
      setReply({ role: "system", content: `组织命令失败: ${requestErrorText(error)}`, streaming: false });
    } finally {
      setOrgRunning(false);
      if (openId && conv.activeRef.current === openId) conv.store.saveMessages(openId, conv.messagesRef.current);
    }
  };

  const sendMessage = (options: SendOptions = {}) => {
    const typed = (options.text ?? textRef.current).trim();
    // The composer's attachments belong to the open conversation; a queued send to another one leaves them.
    const forOpen = !options.convId || options.convId === conv.activeRef.current;
    const pending = forOpen ? files.attachmentsRef.current : [];
    if ((!typed && !pending.length) || orgRunningRef.current) return;
    let target = options.convId ?? conv.activeRef.current;
    if (target && (engine.isStreaming(target) || conv.isBusyElsewhere(target))) return;

    const slash = parseSlash(typed);
    if (slash) {
      runCommand(slash.command, slash.arg);
      return;
    }
    const org = orgTarget(typed, resources.orgs, { on: orgMode, orgId, nodeId });
    if (org) {
      void sendOrgCommand(typed, org);
      return;
    }

    const now = Date.now();
    const user: ChatMessage = {
      id: newId(),
      role: "user",
      content: options.display ?? typed,
      timestamp: now,
      ...(pending.length ? { attachments: [...pending] } : {}),
    };
    const reply: ChatMessage = { id: newId(), role: "assistant", content: "", streaming: true, timestamp: now };
    if (options.text === undefined) setText("");
    if (forOpen) files.setAttachments([]);
    setMenuClosed(false);

    let base: ChatMessage[];
    let created = false;
    if (target) {
      const id = target;
      conv.updateConversation(id, () => ({ status: "running", timestamp: now }));
      base = conv.messagesOf(id);
    } else {
      target = newId();
      created = true;
      const conversation = {
        id: target,
        title: typed.slice(0, 30) || "新对话",
        lastMessage: typed,
        timestamp: now,
        messageCount: 1,
        status: "running" as const,
        ...(multiAgentEnabled ? { agentProfileId: profileId } : {}),
        ...(endpoint !== "auto" ? { endpointId: endpoint } : {}),
      };
      conv.changeConversations((list) => [conversation, ...list]);
      conv.setActiveId(target, true);
      base = [];
    }
    if (created || target === conv.activeRef.current) conv.showMessages([...base, user, reply]);
    jumpRequested.current = true;

    const sendMode = options.mode ?? mode;
    const body: Record<string, unknown> = {
      message: typed,
      conversation_id: target,
      mode: sendMode,
      plan_mode: sendMode === "plan",
      endpoint: endpoint === "auto" ? null : endpoint,
      thinking_mode: thinkingMode === "auto" ? null : thinkingMode,
      thinking_depth: thinkingMode === "off" ? null : depth,
      ...(multiAgentEnabled ? { agent_profile_id: profileId } : {}),
      client_id: clientId(),
      ...(pending.length
        ? { attachments: pending.map((a) => ({ type: a.type, name: a.name, url: a.url, mime_type: a.mimeType })) }
        : {}),
    };
    void engine.send({ convId: target, text: typed, baseMessages: base, userMessage: user, reply, body });
  };
  const sendRef = useRef(sendMessage);
  sendRef.current = sendMessage;

  function sendNextQueued(convId: string) {
    const next = queueRef.current.find((q) => q.convId === convId);
    if (!next) return;
    setQueue((list) => list.filter((q) => q.id !== next.id));
    setTimeout(() => sendRef.current({ text: next.text, convId }), 100);
  }

  const postToOpen = (path: string, payload: Record<string, unknown>) =>
    postJson(`${apiBaseUrl}/api/chat/${path}`, { conversation_id: conv.activeRef.current, ...payload });

  const insertMessage = (content: string) => {
    const id = conv.activeRef.current;
    if (!id || !content.trim()) return;
    const message: ChatMessage = { id: newId(), role: "user", content, timestamp: Date.now() };
    const place = (list: ChatMessage[]) => {
      const at = list.findIndex((m) => m.streaming);
      return at < 0 ? [...list, message] : [...list.slice(0, at), message, ...list.slice(at)];
    };
    conv.showMessages(place(conv.messagesRef.current));
    engine.editRecord(id, place);
    void postToOpen("insert", { message: content }).catch((error: unknown) => {
      // the task never got the message: it goes from the conversation again, and the user is told
      const unplace = (list: ChatMessage[]) => list.filter((m) => m.id !== message.id);
      if (conv.activeRef.current === id) conv.showMessages(unplace(conv.messagesRef.current));
      engine.editRecord(id, unplace);
      toastRequestFailure(t("chat.insertFailed"), error, t);
    });
  };

  const stop = () => {
    const id = conv.activeRef.current;
    if (!id) return;
    // The late check belongs to the stream being stopped, not to one a queued message started since.
    const stream = engine.currentStream(id);
    postToOpen("cancel", { reason: "用户从界面取消任务" })
      .then(() => setTimeout(() => engine.abortIfCurrent(id, stream), STOP_CHECK_MS))
      .catch((error: unknown) => {
        // the reply stops here; the backend was not told, so its task may run on
        engine.abortIfCurrent(id, stream);
        toastRequestFailure(t("chat.stopFailed"), error, t);
      });
  };

  const skip = useCallback(() => {
    void postJson(`${apiBaseUrl}/api/chat/skip`, { conversation_id: conv.activeRef.current, reason: "用户从界面跳过步骤" }).catch((error: unknown) =>
      toastRequestFailure(t("chat.skipFailed"), error, t),
    );
  }, [apiBaseUrl, conv.activeRef, t]);

  const queueText = (value: string) => {
    const id = conv.activeRef.current;
    if (!id || !value.trim()) return;
    setQueue((list) => [...list, { id: newId(), text: value.trim(), timestamp: Date.now(), convId: id }]);
    setText("");
  };

  const answerNow = (message: ChatMessage, raw: string) => {
    const prompt = message.askUser;
    if (!prompt) return;
    const mark = (list: ChatMessage[]) =>
      list.map((m) => (m.id === message.id ? { ...m, askUser: { ...prompt, answered: true, answer: raw } } : m));
    conv.showMessages(mark(conv.messagesRef.current));
    const formatted = formatAskAnswer(raw, prompt);
    const planChosen = raw === "plan" && !!(prompt.options ?? prompt.questions?.[0]?.options)?.some((o) => o.id === "plan");
    if (planChosen) setMode("plan");
    sendRef.current({ text: raw, display: formatted !== raw ? formatted : undefined, mode: planChosen ? "plan" : undefined });
  };
  // Message rows are memoised: they get callbacks that keep their identity.
  const answerRef = useRef(answerNow);
  answerRef.current = answerNow;
  const answer = useCallback((message: ChatMessage, raw: string) => answerRef.current(message, raw), []);

  const decide = useCallback(
    (decision: SecurityDecision) => {
      const request = security;
      setSecurity(null);
      void postJson(`${apiBaseUrl}/api/chat/security-confirm`, { confirm_id: request?.toolId ?? "", decision }).catch((error: unknown) => {
        // the question stands until the backend has the answer
        setSecurity((shown) => shown ?? request);
        toastRequestFailure(t("chat.decisionFailed"), error, t);
      });
    },
    [apiBaseUrl, security, t],
  );

  const newConversation = () => {
    files.setAttachments([]);
    setEndpoint("auto");
    conv.newConversation(multiAgentEnabled ? profileId : undefined);
  };

  const deleteConversation = (id: string, title: string) =>
    props.askConfirm(t("chat.confirmDeleteConversation", { title: title || t("chat.defaultTitle") }), () => {
      void (async () => {
        // gone at the backend first: one it refused to delete stays here as it is there
        if (!(await conv.deleteAtServer(id))) return;
        setQueue((list) => list.filter((q) => q.convId !== id));
        engine.abort(id, "deleted");
        engine.clearSubAgents(id);
        conv.removeConversation(id);
      })();
    });

  // --- composer keys ----------------------------------------------------------

  const menuOpen = text.startsWith("/") && !/\s/.test(text) && !menuClosed;
  const menuItems = menuOpen ? menuCommands(text.slice(1)) : [];

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (menuOpen && menuItems.length) {
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        setMenuIndex((i) => Math.min(menuItems.length - 1, Math.max(0, i + step)));
        return;
      }
      if (event.key === "Enter") {
        event.preventDefault();
        runCommand(menuItems[Math.min(menuIndex, menuItems.length - 1)], "");
        return;
      }
      if (event.key === "Escape") {
        setMenuClosed(true);
        return;
      }
    }
    if (event.key !== "Enter") return;
    const withModifier = event.ctrlKey || event.metaKey;
    if (streaming) {
      if (withModifier) {
        event.preventDefault();
        if (text.trim()) {
          insertMessage(text.trim());
          setText("");
        }
        return;
      }
      if (event.shiftKey) return;
      event.preventDefault();
      if (text.trim()) queueText(text);
      else {
        const next = queueRef.current.find((q) => q.convId === activeId);
        if (next) {
          setQueue((list) => list.filter((q) => q.id !== next.id));
          insertMessage(next.text);
        }
      }
      return;
    }
    if (event.shiftKey && !withModifier) return;
    event.preventDefault();
    sendMessage();
  };

  // Organisation mode switches on while typing an "@org:" address.
  const onTextChange = (value: string) => {
    setText(value);
    setMenuIndex(0);
    setMenuClosed(false);
    const address = /^@org:(\S+)\s/.exec(value);
    if (!orgMode && address) {
      const org = findOrg(resources.orgs, address[1]);
      if (org) enterOrg(org);
    }
  };

  const placeholder = orgRunning
    ? "组织正在处理中..."
    : orgMode
      ? nodeId
        ? `输入指令发送给 ${nodeId}...`
        : "输入指令发送给组织..."
      : streaming
        ? t("chat.queueHint")
        : mode === "plan"
          ? `Plan ${t("chat.planMode")}`
          : mode === "ask"
            ? "Ask Mode - read only"
            : t("chat.placeholder");

  // The composer grows with its text, and while empty with its placeholder, so a placeholder
  // that wraps at the composer's width shows whole; again whenever the composer's width changes.
  useEffect(() => {
    const box = composerRef.current;
    if (!box) return;
    const fit = () => {
      box.style.height = "auto";
      let needed = box.scrollHeight;
      if (!box.value && box.placeholder) {
        box.value = box.placeholder; // the engine measures no placeholder: measure it as text
        needed = Math.max(needed, box.scrollHeight);
        box.value = "";
      }
      // A composer mounted while the view is hidden measures 0: it keeps its natural row height
      // instead of collapsing out of reach.
      if (needed > 0) box.style.height = `${Math.min(120, needed)}px`;
    };
    fit();
    if (typeof ResizeObserver === "undefined") return;
    let width = box.clientWidth;
    let frame = 0;
    // fitted in the next frame: a height changed while the observer reports is a resize loop
    const observer = new ResizeObserver(() => {
      if (box.clientWidth === width) return;
      width = box.clientWidth;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(fit);
    });
    observer.observe(box);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [text, placeholder, serviceRunning]);

  // --- layout -----------------------------------------------------------------

  const messages = conv.messages;
  const planMessage = useMemo(() => [...messages].reverse().find((m) => isPlanUnfinished(m.todo)), [messages]);
  const chips = activeId ? engine.chips(activeId) : [];
  const tasks = activeId ? engine.tasks(activeId) : [];
  const queued = queue.filter((q) => q.convId === activeId);
  const currentProfile = resources.profiles.find((p) => p.id === profileId);
  const chosenOrg = resources.orgs.find((o) => o.id === orgId);
  const action = streaming ? (text.trim() ? "queue" : "stop") : "send";

  if (!serviceRunning) {
    return <ServiceOffline icon={<MessageSquare size={48} />} title={t("chat.title")} />;
  }

  const recent = [...conv.conversations].sort((a, b) => b.timestamp - a.timestamp).slice(0, 8);
  const profileOf = (id?: string) => resources.profiles.find((p) => p.id === (id ?? "default"));

  return (
    <div className="chat-view relative flex h-full" data-testid="chat-view" ref={layout.ref}>
      <div
        className="chat-main flex min-w-0 flex-1 flex-col"
        onMouseDown={() => sidebarOpen && !sidebarPinned && !narrow && setSidebarOpen(false)}
      >
        <div className="chat-topbar flex items-center gap-2">
          <button type="button" className="chat-icon-button" title={t("chat.newConversation")} onClick={newConversation}>
            <Plus size={16} />
          </button>
          {!sidebarOpen && recent.length > 0 && (
            <div className="flex gap-1 overflow-hidden">
              {recent.map((c) => {
                const profile = profileOf(c.agentProfileId);
                return (
                  <button
                    type="button"
                    key={c.id}
                    className={`chat-recent ${c.id === activeId ? "chat-active" : ""}`}
                    title={`${profile?.name ?? "Default"} · ${c.title}`}
                    onClick={() => conv.setActiveId(c.id)}
                  >
                    <AgentIcon icon={profile?.icon || "💬"} />
                    {engine.isStreaming(c.id) && <span className="chat-pulse-dot" />}
                  </button>
                );
              })}
            </div>
          )}
          {chips.length > 0 && (
            <div className="flex items-center gap-1">
              <span className="chat-small-label">协作中</span>
              {chips.map((chip) => {
                const profile = resources.profiles.find((p) => p.id === chip.agentId);
                return (
                  <span key={chip.agentId} className="chat-badge">
                    <AgentIcon icon={profile?.icon || "🤖"} /> {profile?.name ?? chip.agentId}{" "}
                    {chip.status === "delegating" ? <span className="chat-pulse-dot" /> : chip.status === "done" ? "✓" : "✗"}
                  </span>
                );
              })}
            </div>
          )}
          <span className="ml-auto flex items-center gap-1">
            <button
              type="button"
              className={`chat-icon-button ${showChain ? "" : "opacity-50"}`}
              title={showChain ? t("chat.hideChain") : t("chat.showChain")}
              onClick={() => {
                writeText(KEYS.showChain, String(!showChain));
                setShowChain(!showChain);
              }}
            >
              <Layers size={16} />
            </button>
            <button
              type="button"
              className="chat-chip-button"
              onClick={() => {
                const next = displayMode === "flat" ? "bubble" : "flat";
                writeText(KEYS.displayMode, next);
                setDisplayMode(next);
              }}
            >
              {displayMode === "flat" ? t("chat.bubbleMode") : t("chat.flatMode")}
            </button>
            <button
              type="button"
              className={`chat-icon-button ${sidebarOpen ? "chat-active" : ""}`}
              title={t("chat.toggleHistory", "会话列表")}
              onMouseDown={(e) => e.stopPropagation()}
              onClick={() => setSidebarOpen(!sidebarOpen)}
            >
              <PanelRight size={16} />
            </button>
          </span>
        </div>

        <div
          ref={paneRef}
          className="chat-pane flex-1 overflow-auto"
          onScroll={(e) => {
            const pane = e.currentTarget;
            atBottom.current = pane.scrollHeight - pane.scrollTop - pane.clientHeight < BOTTOM_SLACK_PX;
          }}
        >
          {messages.length === 0 ? (
            <div className="flex flex-col items-center justify-center gap-2 p-8 text-center">
              <MessageSquare size={48} />
              <h3 className="font-semibold">{t("chat.emptyTitle")}</h3>
              <p className="chat-muted">{t("chat.emptyDesc")}</p>
            </div>
          ) : (
            messages.map((message) => (
              <MessageRow
                key={message.id}
                message={message}
                displayMode={displayMode}
                showChain={showChain}
                apiBaseUrl={apiBaseUrl}
                onSkip={skip}
                onAnswer={answer}
                onPreview={setPreview}
              />
            ))
          )}
          {tasks.length > 0 && <SubAgentPanel tasks={tasks} />}
        </div>

        <div className={`chat-bottom ${files.dragging ? "chat-drop-target" : ""}`}>
          {planMessage?.todo && <PlanBar plan={planMessage.todo} />}
          {files.attachments.length > 0 && (
            <AttachmentChips items={files.attachments} onRemove={(i) => files.setAttachments((list) => list.filter((_, j) => j !== i))} />
          )}
          {busyHere && (
            <div className="chat-busy-banner flex items-center gap-2">
              ⏳ {t("chat.busyOnOtherDevice")}
              <button type="button" className="btn" onClick={newConversation}>
                {t("chat.busyNewConversation")}
              </button>
            </div>
          )}
          <QueueList
            items={queued}
            onSendNow={(item) => {
              setQueue((list) => list.filter((q) => q.id !== item.id));
              insertMessage(item.text);
            }}
            onEdit={(item) => {
              setQueue((list) => list.filter((q) => q.id !== item.id));
              setText(item.text);
              composerRef.current?.focus();
            }}
            onMoveUp={(item) =>
              setQueue((list) => {
                const i = list.indexOf(item);
                let prev = i - 1;
                while (prev >= 0 && list[prev].convId !== item.convId) prev--;
                if (prev < 0) return list;
                const next = [...list];
                [next[prev], next[i]] = [next[i], next[prev]];
                return next;
              })
            }
            onRemove={(item) => setQueue((list) => list.filter((q) => q.id !== item.id))}
          />
          <div className="chat-pickers flex flex-wrap items-center gap-1">
            <EndpointPicker
              endpoints={endpoints}
              choice={endpoint}
              onChoose={chooseEndpoint}
              preferred={multiAgentEnabled ? currentProfile?.preferred_endpoint : undefined}
            />
            {multiAgentEnabled && resources.profiles.length > 0 && !orgMode && (
              <AgentPicker profiles={resources.profiles} choice={profileId} onChoose={chooseProfile} />
            )}
            {multiAgentEnabled && resources.orgs.length > 0 && (
              <OrgPicker orgs={resources.orgs} orgMode={orgMode} orgId={orgId} onEnter={enterOrg} onLeave={leaveOrg} />
            )}
          </div>
          <div className={`chat-composer relative ${mode !== "agent" ? "chat-composer-mode" : ""}`}>
            {orgMode && chosenOrg && (
              <div className="chat-org-banner flex items-center gap-1">
                正在与「{chosenOrg.name}」{nodeId ? ` / ${nodeId}` : ""}对话
                {nodeId && (
                  <button type="button" className="chat-icon-button" title="取消节点指定，改为与整个组织对话" onClick={() => setNodeId(null)}>
                    <X size={12} />
                  </button>
                )}
                {orgRunning && " — 组织协调中，进度实时显示 ↓"}
              </div>
            )}
            {menuOpen && menuItems.length > 0 && (
              <div className="chat-menu absolute bottom-full left-0 z-20" role="listbox" data-testid="slash-menu">
                {menuItems.map((command, i) => (
                  <button
                    type="button"
                    role="option"
                    aria-selected={i === menuIndex}
                    key={command.id}
                    className={`chat-menu-item ${i === menuIndex ? "chat-active" : ""}`}
                    onClick={() => runCommand(command, "")}
                  >
                    <SlashIcon id={command.id} /> /{command.id} <span>{command.label}</span> <span className="chat-muted">{command.description}</span>
                  </button>
                ))}
              </div>
            )}
            <textarea
              ref={composerRef}
              rows={1}
              className="chat-textarea w-full resize-none"
              placeholder={placeholder}
              value={text}
              onChange={(e) => onTextChange(e.target.value)}
              onKeyDown={onKeyDown}
              onPaste={files.onPaste}
              aria-label={t("chat.send")}
            />
            <input
              ref={fileInput}
              type="file"
              multiple
              hidden
              accept={PICKER_ACCEPT}
              data-testid="file-input"
              onChange={(e) => {
                const picked = [...(e.target.files ?? [])];
                e.target.value = "";
                void files.addFiles(picked);
              }}
            />
            <ComposerToolbar
              mode={mode}
              setMode={setMode}
              thinkingMode={thinkingMode}
              setThinkingMode={setThinkingMode}
              depth={depth}
              setDepth={setDepth}
              contextTokens={resources.context.tokens}
              contextLimit={resources.context.limit}
              recording={files.recording}
              onAttach={() => fileInput.current?.click()}
              onVoice={() => void files.toggleVoice()}
              action={action}
              actionDisabled={action === "send" && !text.trim() && files.attachments.length === 0}
              orgRunning={orgRunning}
              onAction={() => (action === "stop" ? stop() : action === "queue" ? queueText(text) : sendMessage())}
            />
          </div>
        </div>
      </div>

      {sidebarOpen && narrow && <div className="chat-backdrop absolute inset-0 z-30" onClick={() => setSidebarOpen(false)} />}
      {sidebarOpen && (
        <div className={narrow ? "chat-sidebar-overlay absolute right-0 top-0 z-40 h-full" : ""}>
          <ConversationSidebar
            conversations={conv.conversations}
            activeId={activeId}
            streamingIds={engine.streamingIds()}
            profiles={resources.profiles}
            pinned={sidebarPinned}
            isBusyElsewhere={conv.isBusyElsewhere}
            syncFailure={conv.syncFailure}
            onRetrySync={conv.retrySync}
            onOpen={(id) => conv.setActiveId(id)}
            onNew={newConversation}
            onTogglePinned={() => {
              writeText(KEYS.sidebarPinned, sidebarPinned ? null : "true");
              setSidebarPinned(!sidebarPinned);
            }}
            onRename={(id, title) => conv.updateConversation(id, () => ({ title, titleGenerated: true }))}
            onTogglePin={(id) => conv.updateConversation(id, (c) => ({ pinned: !c.pinned }))}
            onDelete={(c) => deleteConversation(c.id, c.title)}
          />
        </div>
      )}

      {security && <SecurityConfirmDialog request={security} onDecide={decide} />}
      {preview && <ImagePreviewOverlay image={preview} onClose={() => setPreview(null)} />}
    </div>
  );
}

export default placeScoped(ChatView);
