// The agent manager: the backend's agent profiles by category, their editor, visibility,
// reset, deletion, categories, and package export and import.
import { Bot, Inbox } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { z } from "zod";
import type { ViewProps } from "../../services/AppServices";
import { reasonInAnswer } from "../../platform";
import { actionErrorText, requestFailureText } from "../../ui/actionError";
import { canSave } from "../../ui/ReadEditor";
import { ReadFailure, ReadState } from "../../ui/ReadState";
import { StatusPill, useStatusMessage } from "../../ui/StatusPill";
import { readSucceeded, useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { exportProfiles, getJson, importPackage, profilePath, send } from "./agentApi";
import { AgentIcon } from "../../ui/agentIcons";
import {
  categoriesAnswer,
  categoryIdFor,
  isValidAgentId,
  modelsAnswer,
  NEW_PROFILE,
  profileBody,
  profilesAnswer,
  skillsAnswer,
  type AgentCategory,
  type AgentProfile,
} from "./agentModel";
import { CategoryBar } from "./CategoryBar";
import { ProfileCard, type ProfileAction } from "./ProfileCard";
import { ProfileEditor } from "./ProfileEditor";
import { placeScoped } from "../../services/placeScoped";

/** One of the manager's reads, made while it is shown. */
function useManagerRead<T>(active: boolean, base: string, path: string, shape: z.ZodType<T>) {
  return useRead(
    useMemo(() => (active ? () => getJson(base, path, shape) : null), [active, base, path, shape]),
    "agentManager",
  );
}

function AgentManagerView({ apiBaseUrl, visible, multiAgentEnabled }: ViewProps) {
  const { t } = useTranslation();
  const base = apiBaseUrl;
  const active = visible && multiAgentEnabled;
  // every read shows what failed: profiles and categories here, the skill and model choices in the editor
  const profileRead = useManagerRead(active, base, "/api/agents/profiles?include_hidden=true", profilesAnswer);
  const categoryRead = useManagerRead(active, base, "/api/agents/categories", categoriesAnswer);
  const skillRead = useManagerRead(active, base, "/api/skills", skillsAnswer);
  const modelRead = useManagerRead(active, base, "/api/models", modelsAnswer);
  const profiles = profileRead.data ?? [];
  const categories = categoryRead.data ?? [];
  const loading = profileRead.loading;
  const loadProfiles = () => profileRead.reload();
  const loadCategories = () => categoryRead.reload({ quiet: true });
  const [filter, setFilter] = useState("");
  const [selected, setSelected] = useState<Set<string>>(new Set());
  // the profile being edited, and its text as opened: what differs from it was typed and not yet saved
  const [editor, setEditor] = useState<{ draft: AgentProfile; creating: boolean; opened: string } | null>(null);
  const openEditor = (draft: AgentProfile, creating: boolean) => setEditor({ draft, creating, opened: JSON.stringify(draft) });
  useSaveOnLeave("AgentManager", () => {
    const text = editor && JSON.stringify(editor.draft);
    return editor && text !== editor.opened ? [{ text: text!, notSaved: t("agentManager.leftUnsaved", { name: editor.draft.name || editor.draft.id }) }] : [];
  });
  const [saving, setSaving] = useState(false);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [hiddenOpen, setHiddenOpen] = useState(false);
  const { message, show } = useStatusMessage(3500);
  const fileInput = useRef<HTMLInputElement>(null);

  /** Runs an action; success reloads the profiles and shows its text, failure says what was not done and why. */
  const act = async (run: () => Promise<unknown>, success: string, failed: string) => {
    try {
      await run();
      await loadProfiles();
      show(success);
      return true;
    } catch (error) {
      show(requestFailureText(failed, error, t), false);
      return false;
    }
  };

  if (!multiAgentEnabled) {
    return (
      <div className="flex flex-col items-center justify-center gap-3 py-20 text-muted-foreground" data-testid="agent-manager-disabled">
        <Bot size={56} className="opacity-60" />
        <p>{t("agentManager.disabled")}</p>
      </div>
    );
  }

  const save = async () => {
    if (!editor || !editor.draft.name.trim()) return;
    const { draft, creating } = editor;
    if (creating && !isValidAgentId(draft.id)) {
      show(t("agentManager.idInvalid"), false);
      return;
    }
    setSaving(true);
    const done = await act(
      () => (creating ? send(base, "/api/agents/profiles", "POST", profileBody(draft)) : send(base, profilePath(draft.id), "PUT", profileBody(draft))),
      t("agentManager.saveSuccess"),
      t("agentManager.saveFailed"),
    );
    setSaving(false);
    if (done) setEditor(null);
  };

  const runExport = async (ids: string[], batch: boolean) => {
    try {
      const text = await exportProfiles(base, ids, batch, (count) => t("agentManager.batchExportDone", { count }));
      if (text === null) return;
      show(text);
      if (batch) setSelected(new Set());
    } catch (error) {
      // the save dialog and the file write fail with the program's own words
      show(t("load.notDone", { what: t("agentManager.exportFailed"), detail: actionErrorText(error, t) }), false);
    }
  };

  const onAction = (profile: AgentProfile, action: ProfileAction) => {
    if (action === "edit") openEditor({ ...profile, skills: [...profile.skills] }, false);
    else if (action === "export") void runExport([profile.id], false);
    else if (action === "delete") setDeleting(profile.id);
    else if (action === "hide")
      void act(() => send(base, `${profilePath(profile.id)}/visibility`, "PATCH", { hidden: true }), t("agentManager.hideSuccess"), t("agentManager.hideFailed"));
    else void act(() => send(base, `${profilePath(profile.id)}/reset`, "POST"), t("agentManager.resetSuccess"), t("agentManager.resetFailed"));
  };

  const confirmDelete = async () => {
    const id = deleting;
    if (!id) return;
    if (await act(() => send(base, profilePath(id), "DELETE"), t("agentManager.deleteSuccess"), t("agentManager.deleteFailed")))
      setDeleting(null);
  };

  const addCategory = async (label: string, color: string) => {
    try {
      await send(base, "/api/agents/categories", "POST", { id: categoryIdFor(label), label, color });
      show(`已添加分类「${label}」`);
      await loadCategories();
      return true;
    } catch (error) {
      show(requestFailureText(t("agentManager.categoryAddFailed"), error, t), false);
      return false;
    }
  };

  const deleteCategory = async (category: AgentCategory) => {
    try {
      await send(base, `/api/agents/categories/${encodeURIComponent(category.id)}`, "DELETE");
      show(`已删除分类「${category.label}」`);
      if (filter === category.id) setFilter("");
      await loadCategories();
    } catch (error) {
      show(requestFailureText(t("agentManager.categoryDeleteFailed"), error, t), false);
    }
  };

  const importFile = async (file: File) => {
    try {
      const answer = await importPackage(base, file);
      show(reasonInAnswer({ message: answer.message }) || `Agent「${answer.profile?.name ?? ""}」导入成功`);
      await loadProfiles();
    } catch (error) {
      show(requestFailureText(t("agentManager.importFailed"), error, t), false);
    } finally {
      if (fileInput.current) fileInput.current.value = "";
    }
  };

  const batchExport = () => {
    const ids = profiles.filter((profile) => selected.has(profile.id)).map((profile) => profile.id);
    if (ids.length === 0) show(t("agentManager.batchExportNone"), false);
    else void runExport(ids, true);
  };

  const shown = profiles.filter((profile) => !profile.hidden);
  const grid = filter ? shown.filter((profile) => profile.category === filter) : shown;
  const hidden = profiles.filter((profile) => profile.hidden);

  return (
    <div className="flex flex-col gap-4 p-4" data-testid="agent-manager">
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="mr-auto text-lg font-semibold">{t("agentManager.title")}</h2>
        <button type="button" className="btn-secondary" disabled={loading} onClick={() => void loadProfiles()}>
          {loading ? t("dashboard.loading") : t("dashboard.refresh")}
        </button>
        {selected.size > 0 && (
          <button type="button" className="btn-secondary" onClick={batchExport}>
            {t("agentManager.batchExport", { count: selected.size })}
          </button>
        )}
        <button type="button" className="btn-secondary" onClick={() => fileInput.current?.click()}>
          {t("agentManager.import")}
        </button>
        <input
          ref={fileInput}
          type="file"
          accept=".morvin-agent,.json"
          hidden
          data-testid="agent-import-input"
          onChange={(event) => {
            const file = event.target.files?.[0];
            if (file) void importFile(file);
          }}
        />
        {/* profiles are added only beside a list that was read */}
        <button
          type="button"
          className="btn-primary"
          disabled={!canSave(profileRead)}
          onClick={() => openEditor({ ...NEW_PROFILE, skills: [] }, true)}
        >
          {t("agentManager.create")}
        </button>
      </div>

      {/* with the profiles failed too, their failure says it all */}
      {!profileRead.failed && <ReadFailure read={categoryRead} />}
      <CategoryBar
        categories={categories}
        allCount={readSucceeded(profileRead) ? shown.length : undefined}
        filter={filter}
        onFilter={setFilter}
        onAdd={addCategory}
        onDelete={(category) => void deleteCategory(category)}
      />

      <ReadState
        read={profileRead}
        isEmpty={() => grid.length === 0}
        empty={
          <div className="flex flex-col items-center gap-2 py-12 text-muted-foreground">
            <Inbox size={36} />
            <span>{t("common.noData")}</span>
          </div>
        }
      >
        {() => (
          <div className="grid gap-[14px]" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(260px, 1fr))" }}>
            {grid.map((profile) => (
              <ProfileCard
                key={profile.id}
                profile={profile}
                categories={categories}
                selected={selected.has(profile.id)}
                onSelect={(on) =>
                  setSelected((current) => {
                    const next = new Set(current);
                    if (on) next.add(profile.id);
                    else next.delete(profile.id);
                    return next;
                  })
                }
                onAction={(action) => onAction(profile, action)}
              />
            ))}
          </div>
        )}
      </ReadState>

      {hidden.length > 0 && (
        <div className="flex flex-col gap-3">
          <button type="button" className="w-full rounded-lg border px-3 py-2 text-left text-sm" onClick={() => setHiddenOpen((open) => !open)}>
            <span className="mr-2 inline-block transition-transform" style={{ transform: hiddenOpen ? "rotate(0deg)" : "rotate(-90deg)" }}>
              ▼
            </span>
            {`${t("agentManager.hiddenSection")} (${hidden.length})`}
          </button>
          {hiddenOpen && (
            <div className="grid gap-[14px] opacity-60" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(260px, 1fr))" }}>
              {hidden.map((profile) => (
                <div key={profile.id} className="flex items-center gap-3 rounded-xl border p-3" data-testid={`hidden-card-${profile.id}`}>
                  <AgentIcon icon={profile.icon} color={profile.color} size={24} />
                  <span className="min-w-0 flex-1 truncate">{profile.name}</span>
                  <button
                    type="button"
                    className="rounded border px-2 py-0.5 text-xs"
                    onClick={() =>
                      void act(
                        () => send(base, `${profilePath(profile.id)}/visibility`, "PATCH", { hidden: false }),
                        t("agentManager.restoreSuccess"),
                        t("agentManager.restoreFailed"),
                      )
                    }
                  >
                    {t("agentManager.restore")}
                  </button>
                </div>
              ))}
            </div>
          )}
        </div>
      )}

      {editor && (
        <ProfileEditor
          draft={editor.draft}
          creating={editor.creating}
          saving={saving}
          categories={categories}
          skills={skillRead}
          models={modelRead}
          onChange={(draft) => setEditor({ ...editor, draft })}
          onSave={() => void save()}
          onClose={() => setEditor(null)}
        />
      )}

      {deleting && (
        <>
          <div className="fixed inset-0 z-40 bg-black/30 backdrop-blur-sm" data-testid="delete-backdrop" onClick={() => setDeleting(null)} />
          <div role="alertdialog" className="fixed top-1/2 left-1/2 z-50 w-80 -translate-x-1/2 -translate-y-1/2 rounded-xl bg-[var(--card-bg)] p-5 shadow-2xl">
            <p className="mb-4 text-sm">{t("agentManager.confirmDelete")}</p>
            <div className="flex justify-end gap-2">
              <button type="button" className="btn-secondary" onClick={() => setDeleting(null)}>
                {t("agentManager.cancel")}
              </button>
              <button type="button" className="btn-danger" onClick={() => void confirmDelete()}>
                {t("agentManager.delete")}
              </button>
            </div>
          </div>
        </>
      )}

      <StatusPill message={message} />
    </div>
  );
}

export default placeScoped(AgentManagerView);
