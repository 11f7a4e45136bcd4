// Commands for stopping a stuck backend by hand, shown while the service is down.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { copyText } from "../../platform";

const COPIED_MS = 1500;

export function troubleshootCommands(platform: string): { list: string; kill: string } {
  return /win/i.test(platform)
    ? { list: "tasklist | findstr python", kill: "taskkill /F /PID <PID>" }
    : { list: "ps aux | grep zelmorvin", kill: "kill -9 <PID>" };
}

function CommandRow({ label, command }: { label: string; command: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    if (!(await copyText(command))) return;
    setCopied(true);
    setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      <span>{label}</span>
      <code className="font-mono text-xs">{command}</code>
      <button type="button" className="btn-secondary text-xs" onClick={() => void copy()}>
        {copied ? t("status.troubleshootCopied") : t("status.troubleshootCopy")}
      </button>
    </div>
  );
}

export function TroubleshootPanel() {
  const { t } = useTranslation();
  const commands = troubleshootCommands(navigator.platform ?? "");
  return (
    <div className="card flex flex-col gap-2" data-testid="troubleshoot">
      <h3 className="font-semibold">{t("status.troubleshootTitle")}</h3>
      <p className="text-muted-foreground text-sm">{t("status.troubleshootTip")}</p>
      <CommandRow label={t("status.troubleshootListProcess")} command={commands.list} />
      <CommandRow label={t("status.troubleshootKillProcess")} command={commands.kill} />
      <p className="text-muted-foreground text-sm">{t("status.troubleshootRestart")}</p>
    </div>
  );
}
