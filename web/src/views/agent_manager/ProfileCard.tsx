// One profile in the grid: colour bar, selection box, badges, icon, name and its actions.
import { useTranslation } from "react-i18next";
import { AgentIcon } from "../../ui/agentIcons";
import { categoryLabel, isSystemProfile, type AgentCategory, type AgentProfile } from "./agentModel";

export type ProfileAction = "edit" | "export" | "delete" | "hide" | "reset";

interface ProfileCardProps {
  profile: AgentProfile;
  categories: AgentCategory[];
  selected: boolean;
  onSelect: (on: boolean) => void;
  onAction: (action: ProfileAction) => void;
}

export function ProfileCard({ profile, categories, selected, onSelect, onAction }: ProfileCardProps) {
  const { t } = useTranslation();
  const system = isSystemProfile(profile);
  const label = categoryLabel(profile.category, categories, t);
  const badgeColor = categories.find((category) => category.id === profile.category)?.color || "var(--primary)";
  const badgeBackground = badgeColor.startsWith("#") ? `${badgeColor}20` : "var(--nav-active)";
  const action = (name: ProfileAction, text: string, title?: string, danger = false) => (
    <button
      type="button"
      title={title}
      className={`rounded px-2 py-0.5 text-xs border ${danger ? "text-[var(--danger)]" : ""}`}
      onClick={() => onAction(name)}
    >
      {text}
    </button>
  );

  return (
    <div className="relative overflow-hidden rounded-xl border bg-[var(--card-bg)] p-4 pt-5" data-testid={`agent-card-${profile.id}`}>
      <div className="absolute inset-x-0 top-0" style={{ height: 3, background: profile.color }} />
      <input
        type="checkbox"
        className="absolute top-2 left-2"
        title={t("agentManager.selectForBatch")}
        aria-label={`${t("agentManager.selectForBatch")} ${profile.id}`}
        checked={selected}
        onClick={(event) => event.stopPropagation()}
        onChange={(event) => onSelect(event.target.checked)}
      />
      <div className="absolute top-2 right-2 flex gap-1 text-[10px]">
        {label && (
          <span className="rounded px-1.5 py-0.5" style={{ color: badgeColor, background: badgeBackground }}>
            {label}
          </span>
        )}
        <span className="rounded bg-[var(--bg-subtle)] px-1.5 py-0.5">
          {system ? t("agentManager.systemBadge") : t("agentManager.customBadge")}
        </span>
        {system && profile.user_customized && (
          <span className="rounded bg-[var(--warn-bg)] px-1.5 py-0.5">{t("agentManager.customizedBadge")}</span>
        )}
      </div>
      <div className="mt-4 flex items-center gap-3">
        <AgentIcon icon={profile.icon} color={profile.color} size={28} />
        <div className="min-w-0">
          <div className="truncate font-semibold">{profile.name}</div>
          <div className="truncate font-mono text-xs text-muted-foreground">{profile.id}</div>
        </div>
      </div>
      <p className="mt-2 truncate text-sm text-muted-foreground">{profile.description || "—"}</p>
      <div className="mt-3 flex flex-wrap gap-1.5">
        {action("edit", t("agentManager.edit"))}
        {action("export", t("agentManager.export"), t("agentManager.exportTooltip"))}
        {!system && action("delete", t("agentManager.delete"), undefined, true)}
        {system && action("hide", t("agentManager.hide"))}
        {system && profile.user_customized && action("reset", t("agentManager.resetDefault"))}
      </div>
    </div>
  );
}
