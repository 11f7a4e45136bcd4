// Optional external command-line tools the backend detects, with the commands
// to install, upgrade and set them up.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { getJson } from "../../api/decode";
import { answerList, flagField, maybe, textField } from "../../api/shapes";
import { copyText, toastSuccess } from "../../platform";
import { ReadFailure } from "../../ui/ReadState";
import { useOnceTrue, useRead } from "../../ui/useRead";

export interface ExtensionRecord {
  id: string;
  name: string;
  category: string;
  installed: boolean;
  path?: string;
  description?: string;
  description_zh?: string;
  install_cmd?: string;
  upgrade_cmd?: string;
  setup_cmd?: string;
  homepage?: string;
  author?: string;
  license?: string;
}

const extensionsShape = z.object({
  extensions: answerList(
    z.object({
      id: z.string().min(1),
      name: textField(),
      category: textField(),
      installed: flagField(),
      path: maybe.text,
      description: maybe.text,
      description_zh: maybe.text,
      install_cmd: maybe.text,
      upgrade_cmd: maybe.text,
      setup_cmd: maybe.text,
      homepage: maybe.text,
      author: maybe.text,
      license: maybe.text,
    }) satisfies z.ZodType<ExtensionRecord>,
  ),
});

function CommandRow({ label, command }: { label: string; command: string }) {
  const { t } = useTranslation();
  const copy = async () => {
    try {
      if (await copyText(command)) toastSuccess(t("adv.extCopied"));
    } catch {
      // clipboard refused: nothing to tell
    }
  };
  return (
    <>
      <span className="text-muted-foreground text-xs">{label}:</span>
      <code className="font-mono text-xs break-all">{command}</code>
      <button type="button" className="text-xs" aria-label={`${label} ${command}`} onClick={() => void copy()}>
        📋
      </button>
    </>
  );
}

function ExtensionBlock({ ext }: { ext: ExtensionRecord }) {
  const { t, i18n } = useTranslation();
  const zh = (i18n.language || "").startsWith("zh");
  const description = zh && ext.description_zh ? ext.description_zh : ext.description;
  return (
    <div className="panel flex flex-col gap-2" data-testid={`extension-${ext.id}`}>
      <div className="flex items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <span className="font-semibold">{ext.name}</span>
          <span
            className="topbar-pill text-xs"
            style={ext.category === "Web" ? { background: "var(--brand)", color: "#fff" } : undefined}
          >
            {ext.category}
          </span>
        </div>
        {ext.installed ? (
          <span style={{ color: "var(--ok)" }}>✓ {t("adv.extInstalled")}</span>
        ) : (
          <span className="text-muted-foreground">{t("adv.extNotInstalled")}</span>
        )}
      </div>
      {description && <p className="text-sm">{description}</p>}
      {ext.installed && ext.path && <code className="font-mono text-xs">{ext.path}</code>}
      <div className="grid items-center gap-1" style={{ gridTemplateColumns: "auto 1fr auto" }}>
        {ext.install_cmd && <CommandRow label={t("adv.extInstall")} command={ext.install_cmd} />}
        {ext.upgrade_cmd && <CommandRow label={t("adv.extUpgrade")} command={ext.upgrade_cmd} />}
        {ext.setup_cmd && <CommandRow label={t("adv.extSetup")} command={ext.setup_cmd} />}
      </div>
      <div className="text-muted-foreground flex flex-wrap gap-3 text-xs">
        {ext.homepage && (
          <a href={ext.homepage} target="_blank" rel="noreferrer">
            {t("adv.extHomepage")} ↗
          </a>
        )}
        {ext.author && (
          <span>
            {t("adv.extAuthor")}: {ext.author}
          </span>
        )}
        {ext.license && (
          <span>
            {t("adv.extLicense")}: {ext.license}
          </span>
        )}
      </div>
    </div>
  );
}

export function ExtensionsPanel({ shouldUseHttpApi, httpApiBase }: { shouldUseHttpApi: boolean; httpApiBase: string }) {
  const { t } = useTranslation();
  // read once per appearance, and only with a usable backend
  const asked = useOnceTrue(shouldUseHttpApi);
  const read = useRead(
    useMemo(
      () => (asked ? async () => (await getJson(`${httpApiBase}/api/config/extensions`, extensionsShape, 5000)).extensions : null),
      [asked, httpApiBase],
    ),
    "Extensions",
  );
  const extensions = read.data ?? null;

  return (
    <div className="card flex flex-col gap-3" data-testid="extensions-panel">
      <div>
        <h3 className="font-semibold">{t("adv.extTitle")}</h3>
        <p className="text-muted-foreground text-xs">{t("adv.extHint")}</p>
      </div>
      {read.failed && extensions === null ? (
        <ReadFailure read={read} title={t("adv.extLoadFailed")} />
      ) : extensions === null ? (
        <div className="flex items-center gap-2 text-sm">
          <span className="spinner" />
          {t("adv.extLoading")}
        </div>
      ) : (
        extensions.map((ext) => <ExtensionBlock key={ext.id} ext={ext} />)
      )}
      {extensions && extensions.length > 0 && (
        <>
          <p className="text-sm">💡 {t("adv.extChatHint")}</p>
          <p className="text-muted-foreground text-xs italic">{t("adv.extCreditsHint")}</p>
        </>
      )}
    </div>
  );
}
