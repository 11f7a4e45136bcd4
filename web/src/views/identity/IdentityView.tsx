// The identity view: the agent's identity files edited as text, validated before saving,
// compiled by the model or by rules, and reloaded into the running agent.
import { Fingerprint, Loader2, X } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { errorText, logger } from "../../platform";
import { requestErrorText } from "../../ui/actionError";
import { failureHintKey } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { StatusPill, useStatusMessage } from "../../ui/StatusPill";
import { identityApi } from "./identityApi";
import { IdentityConfirm } from "./IdentityConfirm";
import { IdentityFileList } from "./IdentityFileList";
import {
  changedLines,
  COMPILED_FILES,
  estimateTokens,
  MEMORY_CHAR_LIMIT,
  MEMORY_FILE,
  warningKey,
  type IdentityFile,
} from "./identityModel";
import { placeScoped } from "../../services/placeScoped";

const BANNER_KEY = "identity_banner_dismissed";

function IdentityView({ serviceRunning, apiBaseUrl }: ViewProps) {
  const { t } = useTranslation();
  const api = useMemo(() => identityApi(apiBaseUrl), [apiBaseUrl]);
  const fileList = useRead<IdentityFile[]>(
    useMemo(() => (serviceRunning ? api.list : null), [serviceRunning, api]),
    "Identity",
  );
  const files = fileList.data ?? [];
  const [openName, setOpenName] = useState<string | null>(null);
  const [text, setText] = useState("");
  const [baseline, setBaseline] = useState("");
  const [loadingFile, setLoadingFile] = useState(false);
  const [saving, setSaving] = useState(false);
  const [compiling, setCompiling] = useState<"llm" | "rules" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<{ body: string; warnings: string[]; content: string } | null>(null);
  const [bannerDismissed, setBannerDismissed] = useState(() => localStorage.getItem(BANNER_KEY) === "1");
  const [warningOpen, setWarningOpen] = useState(false);
  const { message, show } = useStatusMessage(3000);

  const listFiles = () => fileList.reload({ quiet: true });

  // a file's edit not saved is told when the view goes or another file opens: saving asks first
  const leaving = useSaveOnLeave("Identity", () =>
    openName && text !== baseline ? [{ text, notSaved: t("identity.leftUnsaved", { name: openName }) }] : [],
  );
  const openOther = (name: string) => {
    if (name !== openName) leaving.settle();
    void openFile(name);
  };

  const openFile = useCallback(
    async (name: string) => {
      setLoadingFile(true);
      setError(null);
      try {
        const content = await api.read(name);
        setText(content);
        setBaseline(content);
        setOpenName(name);
        setWarningOpen(false);
      } catch (failure) {
        // said in the user's words and naming the file, since the header keeps naming the one still shown;
        // the detail goes to the log
        logger.warn("Identity", `file read failed: ${name}: ${errorText(failure)}`);
        setError(`${t("identity.loadError")}: ${name} — ${t(failureHintKey(failure))}`);
      } finally {
        setLoadingFile(false);
      }
    },
    [api, t],
  );

  if (!serviceRunning)
    return <ServiceOffline icon={<Fingerprint size={48} />} title={t("identity.title")} />;

  const writeFile = async (name: string, content: string) => {
    if (!(await api.save(name, content))) {
      setError(`${t("identity.saveError")}: ${t("load.refused")}`);
      return;
    }
    setBaseline(content);
    try {
      await api.reload();
      show(t("identity.saved"));
    } catch (failure) {
      // saved, but the agent still runs with what it read before
      setError(`${t("identity.reloadError")}: ${requestErrorText(failure, t)}`);
    }
    await listFiles();
  };

  const save = async () => {
    if (!openName) return;
    const name = openName;
    const content = text;
    setSaving(true);
    try {
      const { errors, warnings } = await api.validate(name, content);
      if (errors.length > 0) {
        setError(errors.join("\n"));
        return;
      }
      if (warnings.length > 0) {
        const { added, removed } = changedLines(baseline, content);
        const parts = [t("identity.confirmChangesSummary", { added, removed }), ...warnings];
        if (name === "SOUL.md" || name === "AGENT.md") parts.push(t("identity.confirmRiskSoulAgent"));
        setPending({ body: parts.join("\n\n"), warnings, content });
        return;
      }
      await writeFile(name, content);
    } catch (failure) {
      setError(`${t("identity.saveError")}: ${requestErrorText(failure, t)}`);
    } finally {
      setSaving(false);
    }
  };

  const confirmSave = async () => {
    if (!pending || !openName) return;
    const { content } = pending;
    setPending(null);
    setSaving(true);
    try {
      await writeFile(openName, content);
    } catch (failure) {
      setError(`${t("identity.saveError")}: ${requestErrorText(failure, t)}`);
    } finally {
      setSaving(false);
    }
  };

  const compile = async (mode: "llm" | "rules") => {
    setCompiling(mode);
    try {
      const used = await api.compile(mode);
      show(`${t("identity.compiled")} (${used})`);
      await listFiles();
      if (openName?.startsWith("runtime/")) await openFile(openName);
    } catch (failure) {
      setError(`${t("identity.compileError")}: ${requestErrorText(failure, t)}`);
    } finally {
      setCompiling(null);
    }
  };

  const reload = async () => {
    try {
      await api.reload();
      show(t("identity.reloadSuccess"));
    } catch (failure) {
      setError(`${t("identity.reloadError")}: ${requestErrorText(failure, t)}`);
    }
  };

  const openFileEntry = files.find((file) => file.name === openName);
  const warning = openName ? warningKey(openName) : null;
  const tokens = estimateTokens(text);
  const budget = openFileEntry?.budget_tokens;
  const overChars = text.length > MEMORY_CHAR_LIMIT;

  return (
    <div className="flex h-full flex-col gap-3 p-4" data-testid="identity-view">
      {!bannerDismissed && (
        <div className="flex items-center gap-2 rounded-lg px-3 py-2 text-sm" style={{ background: "var(--warn-bg)", color: "var(--warn)" }}>
          <span className="flex-1">{t("identity.pageBanner")}</span>
          <button
            type="button"
            aria-label="close banner"
            onClick={() => {
              localStorage.setItem(BANNER_KEY, "1");
              setBannerDismissed(true);
            }}
          >
            <X size={14} />
          </button>
        </div>
      )}
      <div className="flex min-h-0 flex-1 gap-4">
        <IdentityFileList files={fileList} openName={openName} onOpen={openOther} />
        <section className="flex min-w-0 flex-1 flex-col gap-2">
          {error && (
            <div className="flex items-start gap-2 rounded-lg px-3 py-2 text-sm" role="alert" style={{ background: "var(--err-bg)", color: "var(--err)" }}>
              <pre className="flex-1 font-sans whitespace-pre-wrap">{error}</pre>
              <button type="button" aria-label="close error" onClick={() => setError(null)}>
                <X size={14} />
              </button>
            </div>
          )}
          {!openName ? (
            // the hint to pick a file stands only beside a list that was read, not beside a failure
            !fileList.failed && !error && <div className="card text-muted-foreground">{t("identity.noFileSelected")}</div>
          ) : (
            <>
              <div className="flex flex-wrap items-center gap-2">
                <h3 className="font-mono font-semibold">{openName}</h3>
                {(COMPILED_FILES[openName] ?? []).map((target) => (
                  <button key={target} type="button" className="btn-link text-xs" onClick={() => openOther(target)}>
                    {`→ ${target}`}
                  </button>
                ))}
                {openName === "SOUL.md" && (
                  <span className="rounded px-2 py-0.5 text-xs" style={{ background: "var(--ok-bg)", color: "var(--ok)" }}>
                    {t("identity.fullTextInject")}
                  </span>
                )}
                {openName === "AGENT.md" && (
                  <span className="rounded px-2 py-0.5 text-xs" style={{ background: "var(--warn-bg)", color: "var(--warn)" }}>
                    {t("identity.needsCompile")}
                  </span>
                )}
                <span className="flex-1" />
                <button type="button" className="btn-secondary" onClick={() => void reload()}>
                  {t("identity.reload")}
                </button>
                <button type="button" className="btn-secondary" disabled={compiling !== null} onClick={() => void compile("llm")}>
                  {compiling === "llm" ? (
                    <span className="flex items-center gap-1">
                      <Loader2 size={14} className="animate-spin" />
                      {t("identity.compiling")}
                    </span>
                  ) : (
                    t("identity.compile")
                  )}
                </button>
                <button type="button" className="btn-secondary" disabled={compiling !== null} onClick={() => void compile("rules")}>
                  {t("identity.compileRules")}
                </button>
                <button type="button" className="btn-primary" disabled={saving || text === baseline} onClick={() => void save()}>
                  {t("identity.save")}
                </button>
              </div>
              {warning && (
                <button
                  type="button"
                  data-testid="identity-warning"
                  className={`rounded-lg px-3 py-1.5 text-left text-xs ${warningOpen ? "" : "truncate"}`}
                  style={{ background: "var(--warn-bg)", color: "var(--warn)" }}
                  onClick={() => setWarningOpen((open) => !open)}
                >
                  {t(warning)}
                  {!warningOpen && " ▼"}
                </button>
              )}
              {loadingFile ? (
                <div className="flex flex-1 items-center justify-center" style={{ minHeight: 300 }}>
                  <Loader2 className="animate-spin" />
                </div>
              ) : (
                <textarea
                  aria-label={openName}
                  className="min-h-[300px] w-full flex-1 resize-none rounded-lg border bg-transparent p-3 font-mono text-sm"
                  spellCheck={false}
                  value={text}
                  onChange={(event) => setText(event.target.value)}
                />
              )}
              <div className="flex items-center justify-between text-xs text-muted-foreground">
                <span data-testid="identity-char-count" style={overChars ? { color: "var(--danger)", fontWeight: 700 } : undefined}>
                  {openName === MEMORY_FILE &&
                    `${t("identity.charCount", { count: text.length, max: MEMORY_CHAR_LIMIT })}${overChars ? ` — ${t("identity.charCountExceeded")}` : ""}`}
                </span>
                <span data-testid="identity-token-count" style={budget !== undefined && tokens > budget ? { color: "var(--danger)" } : undefined}>
                  {budget !== undefined
                    ? `${t("identity.tokenCount", { count: tokens, budget })}${tokens > budget ? ` — ${t("identity.tokenOverBudget")}` : ""}`
                    : `~${tokens} tokens`}
                </span>
              </div>
            </>
          )}
        </section>
      </div>
      {pending && (
        <IdentityConfirm
          body={pending.body}
          warnings={pending.warnings}
          onCancel={() => setPending(null)}
          onConfirm={() => void confirmSave()}
        />
      )}
      <StatusPill message={message} />
    </div>
  );
}

export default placeScoped(IdentityView);
