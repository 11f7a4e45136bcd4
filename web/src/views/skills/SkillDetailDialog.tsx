// A skill's facts and file content, editable for external skills while the backend runs.
import { Loader2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toastSuccess } from "../../platform";
import { requestErrorText } from "../../ui/actionError";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { backendUp, fetchSkillContent, saveSkillContent, type SkillSource } from "./skillApi";
import type { InstalledSkill } from "./skillModel";

interface Props {
  skill: InstalledSkill;
  source: SkillSource;
  uninstalling: boolean;
  /** Another dialog is open over this one and takes Escape. */
  covered: boolean;
  onUninstall: () => void;
  onClose: () => void;
  onSaved: () => void;
}

export function SkillDetailDialog({ skill, source, uninstalling, covered, onUninstall, onClose, onSaved }: Props) {
  const { t } = useTranslation();
  const running = backendUp(source);
  const [content, setContent] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(false);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");
  const [saving, setSaving] = useState(false);
  const request = useRef("");
  const sourceRef = useRef(source);
  sourceRef.current = source;
  // an edit of the file not saved is told when the dialog closes or shows another skill
  const edited = useRef(skill.name);
  const leaving = useSaveOnLeave("Skills", () =>
    editing && content !== null && draft !== content ? [{ text: draft, notSaved: t("skills.leftUnsaved", { name: edited.current }) }] : [],
  );

  useEffect(() => {
    leaving.settle();
    request.current = skill.skillId;
    setContent(null);
    setEditing(false);
    setError("");
    if (!running) {
      setError(t("skills.requiresBackend"));
      return;
    }
    setLoading(true);
    const id = skill.skillId;
    fetchSkillContent(sourceRef.current, id)
      .then((text) => {
        if (request.current === id) setContent(text);
      })
      .catch((failure: unknown) => {
        if (request.current === id) setError(requestErrorText(failure, t));
      })
      .finally(() => {
        if (request.current === id) setLoading(false);
      });
  }, [skill.skillId, running, t]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !saving && !covered) onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose, saving, covered]);

  const save = async () => {
    setSaving(true);
    try {
      await saveSkillContent(source, skill.skillId, draft);
      setContent(draft);
      setEditing(false);
      setError("");
      toastSuccess(t("skills.contentSaved"));
      onSaved();
    } catch (failure) {
      setError(`${t("skills.contentSaveFailed")}: ${requestErrorText(failure, t)}`);
    } finally {
      setSaving(false);
    }
  };

  const facts = [
    [t("skills.skillType"), t(skill.system ? "skills.system" : "skills.external")],
    ...(skill.category ? [[t("skills.skillCategory"), skill.category]] : []),
    ...(!skill.system && skill.sourceUrl ? [[t("skills.source"), skill.sourceUrl]] : []),
    [t("skills.filePath"), skill.path],
  ];

  const body = editing ? (
    <textarea
      autoFocus
      className="min-h-[400px] w-full rounded border p-2 font-mono text-xs"
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      aria-label={t("skills.editContent")}
    />
  ) : loading ? (
    <p className="text-sm text-muted-foreground">{t("skills.loadingContent")}</p>
  ) : content !== null ? (
    <pre className="max-h-[50vh] overflow-auto whitespace-pre-wrap rounded bg-black/5 p-2 text-xs">{content}</pre>
  ) : null;

  const footer = skill.system ? (
    <p className="text-sm text-muted-foreground">{t("skills.readOnlyHint")}</p>
  ) : !running ? (
    <p className="text-sm text-muted-foreground">{t("skills.requiresBackend")}</p>
  ) : editing ? (
    <>
      <button type="button" className="btn-secondary" disabled={saving} onClick={() => setEditing(false)}>
        {t("skills.cancelEdit")}
      </button>
      <button type="button" className="btn-primary" disabled={saving || draft === content} onClick={() => void save()}>
        {saving && <Loader2 size={14} className="animate-spin" />} {t("skills.saveAndReload")}
      </button>
    </>
  ) : (
    <>
      <button type="button" className="btn-danger" disabled={uninstalling} onClick={onUninstall}>
        {uninstalling && <Loader2 size={14} className="animate-spin" />} {t("skills.uninstall")}
      </button>
      <button
        type="button"
        className="btn-secondary"
        disabled={loading || content === null || !!error}
        onClick={() => {
          edited.current = skill.name;
          setDraft(content ?? "");
          setEditing(true);
        }}
      >
        {t("skills.editContent")}
      </button>
    </>
  );

  return (
    <>
      <div className="dialog-overlay" onClick={() => !saving && onClose()} />
      <div
        className="dialog-panel dialog-body flex flex-col gap-3"
        role="dialog"
        aria-modal="true"
        aria-label={skill.name}
        style={{ width: "90vw", maxWidth: 720, maxHeight: "85%", overflow: "auto" }}
      >
        <h2 className="dialog-title">{skill.name}</h2>
        {skill.description && <p className="text-sm text-muted-foreground">{skill.description}</p>}
        <div className="flex flex-wrap gap-x-4 gap-y-1 text-xs">
          {facts.map(([label, value]) => (
            <span key={label}>
              <span className="text-muted-foreground">{label}:</span> <span className="break-all">{value}</span>
            </span>
          ))}
        </div>
        {body}
        {error && (
          <p className="text-sm text-red-500" role="alert" data-testid="content-error">
            {error}
          </p>
        )}
        <div className="dialog-actions">{footer}</div>
      </div>
    </>
  );
}
