// The MCP servers the backend knows: connect, disconnect, delete, add, and each one's
// tools and usage instructions.
import { Plus, RefreshCw, Server } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { ConfirmDialog, useConfirmDialog } from "../../ui/ConfirmDialog";
import { reasonInAnswer, saysSucceeded, toastError, toastSuccess } from "../../platform";
import { fetchJson } from "../../api/decode";
import { sendWrite, sendWriteDecoded } from "../../api/backendWrite";
import { requestErrorText } from "../../ui/actionError";
import { canSave } from "../../ui/ReadEditor";
import { ReadState } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { McpAddForm } from "./McpAddForm";
import {
  addServerBody,
  EMPTY_DRAFT,
  mcpActionShape,
  mcpInstructionsShape,
  mcpServersShape,
  validateDraft,
  type McpServer,
  type McpServerDraft,
} from "./mcpModel";
import { McpServerCard, type McpAction } from "./McpServerCard";
import { placeScoped } from "../../services/placeScoped";

function McpView({ serviceRunning, apiBaseUrl }: ViewProps) {
  const { t } = useTranslation();
  const list = useRead(
    useMemo(() => (serviceRunning ? () => fetchJson(`${apiBaseUrl}/api/mcp/servers`, mcpServersShape) : null), [serviceRunning, apiBaseUrl]),
    "MCP",
  );
  // the backend's switch, kept from the last answer that reported it
  const [mcpEnabled, setMcpEnabled] = useState(true);
  const reported = list.data?.mcp_enabled;
  if (reported !== undefined && reported !== mcpEnabled) setMcpEnabled(reported);
  const loading = list.loading;
  const [expanded, setExpanded] = useState<string | null>(null);
  const [instructions, setInstructions] = useState<Record<string, string>>({});
  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState<McpServerDraft>(EMPTY_DRAFT);
  const [busy, setBusy] = useState<{ key: string; action: McpAction | "add" } | null>(null);
  const confirm = useConfirmDialog();
  const baseRef = useRef(apiBaseUrl);
  baseRef.current = apiBaseUrl;

  const post = (path: string, body: unknown) => sendWriteDecoded(`${baseRef.current}${path}`, mcpActionShape, { body });

  // a server typed into the form and not added is told when the view goes
  useSaveOnLeave("MCP", () => {
    const text = JSON.stringify(draft);
    return formOpen && text !== JSON.stringify(EMPTY_DRAFT) ? [{ text, notSaved: t("mcp.leftUnsaved", { name: draft.name.trim() || "MCP" }) }] : [];
  });

  const load = () => list.reload();

  if (!serviceRunning) return <ServiceOffline icon={<Server size={48} />} title="MCP" />;

  const unknown = t("mcp.unknownError");

  const act = async (server: McpServer, action: McpAction) => {
    const name = server.name;
    setBusy({ key: name, action });
    try {
      if (action === "connect") {
        const answer = await post("/api/mcp/connect", { server_name: name });
        const state = answer.status?.trim().toLowerCase();
        if (state === "connected" || state === "already_connected" || saysSucceeded(answer)) {
          toastSuccess(`${t("mcp.connected")} ${name}`);
          await load();
        } else {
          toastError(`${t("mcp.connectFailed")}: ${reasonInAnswer(answer) || unknown}`);
        }
      } else if (action === "disconnect") {
        await sendWrite(`${baseRef.current}/api/mcp/disconnect`, { body: { server_name: name } });
        toastSuccess(`${t("mcp.disconnected")} ${name}`);
        await load();
      } else {
        const answer = await sendWriteDecoded(`${baseRef.current}/api/mcp/servers/${encodeURIComponent(name)}`, mcpActionShape, {
          method: "DELETE",
        });
        if (saysSucceeded(answer)) {
          toastSuccess(`${t("mcp.deleted")} ${name}`);
          await load();
        } else {
          toastError(`${t("mcp.deleteFailed")}: ${reasonInAnswer(answer) || unknown}`);
        }
      }
    } catch (error) {
      const prefix = { connect: "mcp.connectError", disconnect: "mcp.disconnectError", delete: "mcp.deleteFailed" }[action];
      toastError(`${t(prefix)}: ${requestErrorText(error, t)}`);
    } finally {
      setBusy(null);
    }
  };

  const onAction = (server: McpServer, action: McpAction) => {
    if (action === "delete") confirm.askConfirm(t("mcp.confirmDelete", { name: server.name }), () => void act(server, action));
    else void act(server, action);
  };

  const resetForm = () => {
    setDraft(EMPTY_DRAFT);
    setFormOpen(false);
  };

  const add = async () => {
    if (!canSave(list)) return;
    const problem = validateDraft(draft);
    if (problem) {
      toastError(t(problem[0], problem[1] ?? {}));
      return;
    }
    const body = addServerBody(draft);
    setBusy({ key: "add", action: "add" });
    try {
      const answer = await post("/api/mcp/servers/add", body);
      // "ok", or a success said another way: whatever error it carries beside it is no refusal
      if (saysSucceeded(answer)) {
        const result = answer.connect_result;
        let message = `✅ 已添加 ${body.name}`;
        if (result) {
          message += result.connected
            ? `, ${t("mcp.autoConnected", { count: result.tool_count })}`
            : `\n⚠️ ${t("mcp.autoConnectFailed")}: ${reasonInAnswer(result) || unknown}`;
        }
        if (result?.connected === false) toastError(message);
        else toastSuccess(message);
        resetForm();
        await load();
      } else {
        toastError(`${t("mcp.addFailed")}: ${reasonInAnswer(answer) || unknown}`);
      }
    } catch (error) {
      toastError(`${t("mcp.addError")}: ${requestErrorText(error, t)}`);
    } finally {
      setBusy(null);
    }
  };

  const toggle = (name: string) => {
    if (expanded === name) {
      setExpanded(null);
      return;
    }
    setExpanded(name);
    if (instructions[name] !== undefined) return;
    fetchJson(`${baseRef.current}/api/mcp/instructions/${encodeURIComponent(name)}`, mcpInstructionsShape)
      .then((answer) => {
        const text = answer.instructions || t("mcp.noInstructions");
        setInstructions((previous) => ({ ...previous, [name]: text }));
      })
      .catch(() => undefined);
  };

  return (
    <div className="flex flex-col gap-3" data-testid="mcp-view">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Server size={20} />
          <h2 className="text-lg font-semibold">{t("mcp.title")}</h2>
          {!mcpEnabled && (
            <span className="rounded-full bg-amber-100 px-2 text-xs text-amber-700">{t("mcp.disabled")}</span>
          )}
        </div>
        <div className="flex items-center gap-2">
          {/* servers are added only beside a list that was read */}
          <button type="button" className="btn-secondary" disabled={!canSave(list)} onClick={() => setFormOpen((open) => !open)}>
            <Plus size={14} /> {t("mcp.addServer")}
          </button>
          <button type="button" className="btn-secondary" disabled={loading} onClick={() => void load()}>
            <RefreshCw size={14} className={loading ? "animate-spin" : undefined} /> {t("topbar.refresh")}
          </button>
        </div>
      </div>

      {formOpen && canSave(list) && (
        <McpAddForm
          draft={draft}
          onChange={(change) => setDraft((previous) => ({ ...previous, ...change }))}
          adding={busy?.key === "add"}
          onCancel={resetForm}
          onAdd={() => void add()}
        />
      )}

      <ReadState
        read={list}
        isEmpty={(answer) => answer.servers.length === 0}
        loading={<div className="card">{t("common.loading")}</div>}
        empty={
          <div className="card flex flex-col items-center gap-1 py-8 text-center">
            <p className="font-semibold">{t("mcp.noServers")}</p>
            <p className="text-sm text-muted-foreground">{t("mcp.noServersHint")}</p>
          </div>
        }
      >
        {(answer) =>
          answer.servers.map((server) => (
            <McpServerCard
              key={server.name}
              server={server}
              expanded={expanded === server.name}
              onToggle={() => toggle(server.name)}
              instructions={instructions[server.name]}
              busy={busy?.key === server.name}
              pressed={busy?.key === server.name && busy.action !== "add" ? busy.action : null}
              onAction={(action) => onAction(server, action)}
            />
          ))
        }
      </ReadState>

      <div className="card text-xs text-muted-foreground">
        <strong>MCP (Model Context Protocol)</strong>
        <p>{t("mcp.helpLine1")}</p>
        <p>{t("mcp.helpLine2")}</p>
        <p>{t("mcp.helpLine3")}</p>
      </div>

      <ConfirmDialog pending={confirm.pending} onClose={confirm.close} />
    </div>
  );
}

export default placeScoped(McpView);
