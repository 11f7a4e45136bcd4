// Pickers above the composer: endpoint, agent profile and organisation.
import { Building2, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AgentIcon } from "./AgentIcon";
import type { ProfileInfo } from "./ConversationSidebar";
import type { OrgEntry } from "../../org/orgCommand";
import type { ChatEndpointSummary } from "../../api/statusData";

function Menu({ label, active, onButton, children, open, setOpen }: {
  label: ReactNode;
  active?: boolean;
  onButton?: () => void;
  children: ReactNode;
  open: boolean;
  setOpen: (open: boolean) => void;
}) {
  const ref = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => !ref.current?.contains(e.target as Node) && setOpen(false);
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open, setOpen]);
  return (
    <span ref={ref} className="relative">
      <button type="button" className={`chat-chip-button ${active ? "chat-active" : ""}`} onClick={onButton ?? (() => setOpen(!open))}>
        {label} {!onButton && <ChevronDown size={12} />}
      </button>
      {open && (
        <div className="chat-menu absolute bottom-full left-0 z-20" role="menu">
          {children}
        </div>
      )}
    </span>
  );
}

const HEALTH_DOT: Record<string, string> = { healthy: "🟢", degraded: "🟡", unhealthy: "🔴" };

export function EndpointPicker({ endpoints, choice, onChoose, preferred }: {
  endpoints: ChatEndpointSummary[];
  choice: string;
  onChoose: (choice: string) => void;
  preferred?: string;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const preferredModel = preferred ? (endpoints.find((e) => e.name === preferred)?.model || preferred) : "";
  const label =
    choice === "auto"
      ? `${t("chat.selectModel")}${preferredModel ? ` → ${preferredModel}` : ""}`
      : endpoints.find((e) => e.name === choice)?.model || choice;
  const pick = (value: string) => {
    onChoose(value);
    setOpen(false);
  };
  return (
    <Menu label={label} open={open} setOpen={setOpen}>
      <button type="button" role="menuitem" className="chat-menu-item" onClick={() => pick("auto")}>
        {choice === "auto" ? "✓ " : ""}
        {t("chat.selectModel")}
      </button>
      {endpoints.map((e) => (
        <button type="button" role="menuitem" key={e.name} className="chat-menu-item" onClick={() => pick(e.name)}>
          {choice === e.name ? "✓ " : ""}
          {HEALTH_DOT[e.health?.status ?? ""] ?? "⚪"} {e.model} <span className="chat-muted">{e.name}</span>
        </button>
      ))}
    </Menu>
  );
}

export function AgentPicker({ profiles, choice, onChoose }: { profiles: ProfileInfo[]; choice: string; onChoose: (id: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const current = profiles.find((p) => p.id === choice);
  const pick = (id: string) => {
    onChoose(id);
    setOpen(false);
  };
  return (
    <Menu
      label={current ? <><AgentIcon icon={current.icon ?? ""} /> {current.name}</> : t("chat.agentDefault")}
      open={open}
      setOpen={setOpen}
    >
      {!profiles.some((p) => p.id === "default") && (
        <button type="button" role="menuitem" className="chat-menu-item" onClick={() => pick("default")}>
          🎯 {t("chat.agentDefault")}
        </button>
      )}
      {profiles.map((p) => (
        <button type="button" role="menuitem" key={p.id} className="chat-menu-item" onClick={() => pick(p.id)}>
          <AgentIcon icon={p.icon ?? ""} /> {p.name} <span className="chat-muted">{p.description}</span>
        </button>
      ))}
    </Menu>
  );
}

export function OrgPicker({ orgs, orgMode, orgId, onEnter, onLeave }: {
  orgs: OrgEntry[];
  orgMode: boolean;
  orgId: string | null;
  onEnter: (org: OrgEntry) => void;
  onLeave: () => void;
}) {
  const [open, setOpen] = useState(false);
  const chosen = orgs.find((o) => o.id === orgId);
  return (
    <Menu
      label={<><Building2 size={12} /> {orgMode ? chosen?.name || "组织" : "组织"}</>}
      active={orgMode}
      onButton={orgMode ? onLeave : undefined}
      open={open}
      setOpen={setOpen}
    >
      {orgs.map((o) => (
        <button
          type="button"
          role="menuitem"
          key={o.id}
          className="chat-menu-item"
          onClick={() => {
            onEnter(o);
            setOpen(false);
          }}
        >
          {o.name} <span className="chat-muted">{o.status}</span>
        </button>
      ))}
    </Menu>
  );
}
