// One MCP server: its row with the actions, and when expanded its address, tools and instructions.
import { ChevronDown, ChevronRight, Loader2, Trash2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import { TRANSPORT_LABELS, type McpServer } from "./mcpModel";

export type McpAction = "connect" | "disconnect" | "delete";

interface Props {
  server: McpServer;
  expanded: boolean;
  onToggle: () => void;
  instructions: string | undefined;
  busy: boolean;
  pressed: McpAction | null;
  onAction: (action: McpAction) => void;
}

export function McpServerCard({ server, expanded, onToggle, instructions, busy, pressed, onAction }: Props) {
  const { t } = useTranslation();
  const spinner = (action: McpAction) => busy && pressed === action && <Loader2 size={14} className="animate-spin" />;
  const web = server.transport !== "stdio";

  return (
    <div className="card" data-testid={`mcp-server-${server.name}`}>
      <div className="flex flex-wrap items-center gap-3">
        <button type="button" className="flex min-w-0 flex-1 items-center gap-2 text-left" onClick={onToggle}>
          {expanded ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
          <span
            className={`inline-block h-2 w-2 rounded-full ${server.connected ? "bg-green-500" : "bg-gray-400"}`}
            title={t(server.connected ? "mcp.connected" : "mcp.disconnected")}
          />
          <span className="font-semibold">{server.name}</span>
          <span className="rounded border px-1 text-xs">{TRANSPORT_LABELS[server.transport]}</span>
          <span
            className={`rounded px-1 text-xs ${server.source === "workspace" ? "bg-green-100 text-green-700" : "bg-black/5"}`}
          >
            {t(server.source === "workspace" ? "mcp.sourceWorkspace" : "mcp.sourceBuiltin")}
          </span>
          {server.description && (
            <span className="truncate text-sm text-muted-foreground">— {server.description}</span>
          )}
        </button>
        <div className="flex items-center gap-2">
          <span className="text-xs text-muted-foreground">
            {server.connected
              ? t("mcp.toolCount", { count: server.tool_count })
              : t("mcp.toolCountCatalog", { count: server.catalog_tool_count })}
          </span>
          {server.connected ? (
            <button
              type="button"
              className="btn-secondary border-amber-500 text-amber-600"
              disabled={busy}
              onClick={() => onAction("disconnect")}
            >
              {spinner("disconnect")} {t("mcp.disconnect")}
            </button>
          ) : (
            <button type="button" className="btn-primary" disabled={busy} onClick={() => onAction("connect")}>
              {spinner("connect")} {t("mcp.connect")}
            </button>
          )}
          {server.removable && (
            <button
              type="button"
              className="btn-secondary"
              title={t("mcp.deleteServer")}
              aria-label={t("mcp.deleteServer")}
              disabled={busy}
              onClick={() => onAction("delete")}
            >
              {spinner("delete") || <Trash2 size={14} />}
            </button>
          )}
        </div>
      </div>
      {expanded && (
        <div className="mt-3 flex flex-col gap-2 border-t pt-3 text-sm">
          <div>
            {web ? `${TRANSPORT_LABELS[server.transport]} URL: ` : `${t("mcp.commandLabel")}: `}
            <code className="break-all">{web ? server.url : server.command}</code>
          </div>
          {server.tools.length > 0 ? (
            <div className="flex flex-col gap-1">
              <span className="font-medium">
                {t("mcp.availableTools")} ({server.tools.length})
              </span>
              {server.tools.map((tool) => (
                <div key={tool.name} className="rounded border px-2 py-1">
                  <div className="font-mono text-xs font-semibold">{tool.name}</div>
                  {tool.description && <div className="text-xs text-muted-foreground">{tool.description}</div>}
                </div>
              ))}
            </div>
          ) : (
            <p className="text-muted-foreground">{t(server.connected ? "mcp.noTools" : "mcp.connectToSeeTools")}</p>
          )}
          {server.has_instructions && instructions !== undefined && (
            <details>
              <summary className="cursor-pointer font-medium">{t("mcp.instructions")}</summary>
              <pre className="max-h-[300px] overflow-auto whitespace-pre-wrap rounded bg-black/5 p-2 text-xs">
                {instructions}
              </pre>
            </details>
          )}
        </div>
      )}
    </div>
  );
}
