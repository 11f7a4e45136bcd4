// Registers the command-line wrappers "zelmorvin" and "zv"; its outcomes stay in
// its own message box, never in toasts.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { invokeDecoded } from "../api/decode";
import { commandMessageShape } from "../api/commandShapes";
import { shownList, textField } from "../api/shapes";
import { errorText } from "../platform";

/** A registered command a new terminal runs from another folder (another data root's, or another program's). */
export interface CommandElsewhere {
  command: string;
  path: string;
  root: string | null;
}

export interface CliStatus {
  registeredCommands: string[];
  inPath: boolean;
  binDir: string;
  runsElsewhere: CommandElsewhere[];
}

const COMMANDS = ["zelmorvin", "zv"] as const;

/** How the desktop ends a refusal of a shell profile: the way on, which the page says in its own language. */
const WITHOUT_PATH_WAY_ON = "（可取消勾选“添加到 PATH”后重新注册，不会改动 shell 配置文件）";

function messageColour(message: string): string {
  if (message.startsWith("✓")) return "var(--ok)";
  if (message.startsWith("✗")) return "var(--danger)";
  return "var(--warn)";
}

const commandElsewhereShape = z.object({
  command: z.string(),
  path: z.string(),
  root: textField().transform((root) => root || null),
});

export const cliStatusShape = z.object({
  registeredCommands: shownList(z.string()),
  inPath: z.boolean().catch(false),
  binDir: z.string().catch(""),
  runsElsewhere: shownList(commandElsewhereShape).catch([]),
}) satisfies z.ZodType<CliStatus>;

export function CliPanel() {
  const { t } = useTranslation();
  const [status, setStatus] = useState<CliStatus | null>(null);
  const [ticked, setTicked] = useState<Record<string, boolean>>({ zelmorvin: true, zv: true, path: true });
  const [working, setWorking] = useState(false);
  const [message, setMessage] = useState("");

  const load = useCallback(async () => {
    try {
      const answer = await invokeDecoded("get_cli_status", {}, cliStatusShape);
      setStatus(answer);
      setTicked({
        zelmorvin: answer.registeredCommands.includes("zelmorvin"),
        zv: answer.registeredCommands.includes("zv"),
        path: answer.inPath,
      });
    } catch (error) {
      setMessage(`${t("config.cliStatusError")} ${errorText(error)}`);
    }
  }, [t]);

  useEffect(() => {
    void load();
  }, [load]);

  const run = async (action: () => Promise<string>, failureKey: string) => {
    setWorking(true);
    try {
      setMessage(`✓ ${await action()}`);
      await load();
    } catch (error) {
      const text = errorText(error);
      const refusedProfile = text.endsWith(WITHOUT_PATH_WAY_ON);
      const cause = refusedProfile ? text.slice(0, -WITHOUT_PATH_WAY_ON.length) : text;
      setMessage(`✗ ${t(failureKey)} ${cause}${refusedProfile ? `\n${t("config.cliWithoutPathHint")}` : ""}`);
    } finally {
      setWorking(false);
    }
  };

  const register = () => {
    const commands = COMMANDS.filter((name) => ticked[name]);
    if (commands.length === 0) {
      setMessage(t("config.cliSelectOne"));
      return;
    }
    void run(() => invokeDecoded("register_cli", { commands, addToPath: ticked.path }, commandMessageShape), "config.cliRegisterFailed");
  };
  const unregister = () => void run(() => invokeDecoded("unregister_cli", {}, commandMessageShape), "config.cliUnregisterFailed");

  const registered = status?.registeredCommands ?? [];
  const box = (key: string, label: string) => (
    <label className="flex items-center gap-1 text-sm">
      <input
        type="checkbox"
        checked={ticked[key] ?? false}
        disabled={working}
        onChange={(event) => setTicked((previous) => ({ ...previous, [key]: event.target.checked }))}
      />
      {label}
    </label>
  );

  return (
    <div className="flex flex-col gap-2" data-testid="cli-panel">
      {registered.length > 0 && (
        <div className="card flex flex-col gap-1 text-sm" data-testid="cli-registered">
          <div>{t("config.cliRegistered")}</div>
          <div className="flex flex-wrap gap-1">
            {registered.map((name) => (
              <code key={name} className="topbar-chip font-mono text-xs">
                {name}
              </code>
            ))}
          </div>
          <div>{status?.inPath ? t("config.cliInPath") : t("config.cliNotInPath")}</div>
          {(status?.runsElsewhere ?? []).map((elsewhere) => (
            <div key={elsewhere.command} style={{ color: "var(--warn)" }} data-testid="cli-runs-elsewhere">
              {elsewhere.root
                ? t("config.cliRunsOtherRoot", { command: elsewhere.command, root: elsewhere.root, path: elsewhere.path })
                : t("config.cliRunsOtherProgram", { command: elsewhere.command, path: elsewhere.path })}
            </div>
          ))}
          <div className="text-muted-foreground text-xs break-all">
            {t("config.cliDirLabel")} {status?.binDir}
          </div>
        </div>
      )}
      <div className="flex flex-wrap gap-3">
        {box("zelmorvin", t("config.cliCmdFull"))}
        {box("zv", t("config.cliCmdShort"))}
        {box("path", t("config.cliAddToPath"))}
      </div>
      <div className="flex flex-wrap gap-2">
        <button type="button" className="btn-primary" disabled={working} onClick={register}>
          {working && <span className="spinner" />} {registered.length > 0 ? t("config.cliUpdate") : t("config.cliRegister")}
        </button>
        {registered.length > 0 && (
          <button type="button" className="btn-danger" disabled={working} onClick={unregister}>
            {t("config.cliUnregisterAll")}
          </button>
        )}
      </div>
      {message && (
        <div className="text-sm" role="status" style={{ color: messageColour(message), whiteSpace: "pre-wrap" }}>
          {message}
        </div>
      )}
    </div>
  );
}
