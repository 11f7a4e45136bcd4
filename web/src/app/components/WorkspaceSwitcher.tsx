// The top bar's workspace list with the quick creation of a new workspace.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceSummary } from "../../api/types";

export interface WorkspaceSwitcherProps {
  workspaces: WorkspaceSummary[];
  currentWorkspaceId: string | null;
  onSwitch: (id: string) => void;
  onQuickCreate: (name: string) => Promise<boolean>;
}

export function WorkspaceSwitcher({ workspaces, currentWorkspaceId, onSwitch, onQuickCreate }: WorkspaceSwitcherProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  // A creation under way is not sent twice (a second Enter or click in the same moment included),
  // and until it is answered the form stays with what was typed: nothing closes the menu, and no
  // other row can be chosen.
  const out = useRef(false);
  const [sending, setSending] = useState(false);

  const close = () => {
    if (out.current) return;
    setOpen(false);
    setCreating(false);
    setName("");
  };
  // the pointer leaving never takes a name being typed: the menu stays until it is sent or cancelled
  const leave = () => {
    if (!(creating && name.trim())) close();
  };
  // a workspace is shown by its name (a Chinese one's id is made of the time); its id is in the tooltip
  const current = workspaces.find((workspace) => workspace.id === currentWorkspaceId);
  const shown = current?.name.trim() || currentWorkspaceId || "default";

  const create = async () => {
    if (out.current) return;
    out.current = true;
    setSending(true);
    let made = false;
    try {
      made = await onQuickCreate(name);
    } finally {
      out.current = false;
      setSending(false);
    }
    if (made) close();
  };

  return (
    <div className="ws-switcher" onMouseLeave={leave}>
      <button
        type="button"
        className="topbar-workspace"
        title={currentWorkspaceId ? `${t("topbar.switchWorkspace")} (${currentWorkspaceId})` : t("topbar.switchWorkspace")}
        aria-expanded={open}
        onClick={() => !out.current && setOpen(!open)}
      >
        {shown} ▾
      </button>
      {open && (
        <div className="ws-menu" role="menu">
          {workspaces.length === 0 && <div className="ws-empty">{t("topbar.noWorkspaces")}</div>}
          {workspaces.map((workspace) => {
            const current = workspace.id === currentWorkspaceId;
            return (
              <button
                key={workspace.id}
                type="button"
                role="menuitem"
                className="ws-row"
                disabled={sending}
                style={current ? { fontWeight: 700 } : undefined}
                onClick={() => {
                  close();
                  if (!current) onSwitch(workspace.id);
                }}
              >
                {workspace.name} ({workspace.id}){current && " ✓"}
              </button>
            );
          })}
          <div className="ws-separator" />
          {creating ? (
            <div className="ws-create">
              <input
                autoFocus
                disabled={sending}
                value={name}
                placeholder={t("topbar.quickCreateWsPlaceholder")}
                onChange={(event) => setName(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") void create();
                  if (event.key === "Escape") close();
                }}
              />
              <button type="button" className="btn-secondary" disabled={sending} onClick={close}>
                {t("topbar.quickCreateWsCancel")}
              </button>
              <button type="button" className="btn-primary" disabled={sending} onClick={() => void create()}>
                {t("topbar.quickCreateWsOk")}
              </button>
            </div>
          ) : (
            <button type="button" role="menuitem" className="ws-row" onClick={() => setCreating(true)}>
              + {t("topbar.quickCreateWs")}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
