// The add-server form: name, description, transport with its command or URL, environment, auto-connect.
import { Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { McpServerDraft, McpTransport } from "./mcpModel";

interface Props {
  draft: McpServerDraft;
  onChange: (change: Partial<McpServerDraft>) => void;
  adding: boolean;
  onCancel: () => void;
  onAdd: () => void;
}

// a module argument on one line, then the one-per-line form with a quoted path
const ARGS_PLACEHOLDER = '-m my_mcp_server\n--config\n"C:\\Program Files\\tool\\config.json"';
const ENV_PLACEHOLDER = "API_KEY=sk-xxx\nDEBUG=true";
const URL_PLACEHOLDERS: Record<Exclude<McpTransport, "stdio">, string> = {
  sse: "如: http://127.0.0.1:8080/sse",
  streamable_http: "如: http://127.0.0.1:12306/mcp",
};

export function McpAddForm({ draft, onChange, adding, onCancel, onAdd }: Props) {
  const { t } = useTranslation();
  const field = "w-full rounded border px-2 py-1 text-sm";
  return (
    <div className="card flex flex-col gap-3" data-testid="mcp-add-form">
      <h3 className="font-semibold">{t("mcp.addServerTitle")}</h3>
      <div className="grid gap-3 min-[769px]:grid-cols-2">
        <label className="flex flex-col gap-1 text-sm">
          {t("mcp.serverName")} *
          <input
            className={field}
            placeholder={t("mcp.serverNamePlaceholder")}
            value={draft.name}
            onChange={(e) => onChange({ name: e.target.value })}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          {t("mcp.description")}
          <input
            className={field}
            placeholder={t("mcp.descriptionPlaceholder")}
            value={draft.description}
            onChange={(e) => onChange({ description: e.target.value })}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          {t("mcp.transport")}
          <select
            className={field}
            value={draft.transport}
            onChange={(e) => onChange({ transport: e.target.value as McpTransport })}
          >
            <option value="stdio">stdio ({t("mcp.stdioDesc")})</option>
            <option value="streamable_http">Streamable HTTP</option>
            <option value="sse">SSE (Server-Sent Events)</option>
          </select>
        </label>
        {draft.transport === "stdio" ? (
          <label className="flex flex-col gap-1 text-sm">
            {t("mcp.command")} *
            <input
              className={field}
              placeholder={t("mcp.commandPlaceholder")}
              value={draft.command}
              onChange={(e) => onChange({ command: e.target.value })}
            />
          </label>
        ) : (
          <label className="flex flex-col gap-1 text-sm">
            URL *
            <input
              className={field}
              placeholder={URL_PLACEHOLDERS[draft.transport]}
              value={draft.url}
              onChange={(e) => onChange({ url: e.target.value })}
            />
          </label>
        )}
        {draft.transport === "stdio" && (
          <label className="flex flex-col gap-1 text-sm min-[769px]:col-span-2">
            {t("mcp.argsLabel")}
            <textarea
              className={`${field} font-mono`}
              rows={2}
              placeholder={ARGS_PLACEHOLDER}
              value={draft.args}
              onChange={(e) => onChange({ args: e.target.value })}
            />
          </label>
        )}
        <label className="flex flex-col gap-1 text-sm min-[769px]:col-span-2">
          {t("mcp.envLabel")}
          <textarea
            className={`${field} font-mono`}
            rows={3}
            placeholder={ENV_PLACEHOLDER}
            value={draft.env}
            onChange={(e) => onChange({ env: e.target.value })}
          />
        </label>
      </div>
      <label className="inline-flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          role="switch"
          checked={draft.auto_connect}
          onChange={(e) => onChange({ auto_connect: e.target.checked })}
        />
        {t("mcp.autoConnect")}
      </label>
      <div className="flex justify-end gap-2">
        <button type="button" className="btn-secondary" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="button" className="btn-primary" disabled={adding} onClick={onAdd}>
          {adding && <Loader2 size={14} className="animate-spin" />} {t("mcp.add")}
        </button>
      </div>
    </div>
  );
}
