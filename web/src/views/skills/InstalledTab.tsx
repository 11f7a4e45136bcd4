// The installed tab: the filter row with its actions, the empty states and the skill cards.
import { FolderOpen, Loader2, Sparkles } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ReadState } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { classifySkillError, matchesFilter, type InstalledSkill } from "./skillModel";

interface Props {
  installed: Read<InstalledSkill[]>;
  filter: string;
  onFilter: (text: string) => void;
  canImport: boolean;
  importing: boolean;
  onImport: () => void;
  canOrganize: boolean;
  organizing: boolean;
  onOrganize: () => void;
  renderCard: (skill: InstalledSkill) => ReactNode;
}

export function InstalledTab(props: Props) {
  const { t } = useTranslation();
  const importButton = props.canImport && (
    <button type="button" className="btn-secondary" disabled={props.importing} onClick={props.onImport}>
      {props.importing ? <Loader2 size={14} className="animate-spin" /> : <FolderOpen size={14} />} {t("skills.importLocal")}
    </button>
  );

  const { installed } = props;
  return (
    <ReadState
      read={installed}
      failedTitle={t(classifySkillError(installed.error, "load"))}
      loading={<div className="card text-muted-foreground">{t("skills.loading")}</div>}
      empty={
        <div className="card flex flex-col items-center gap-2 py-8 text-center">
          <p className="font-semibold">{t("skills.noSkills")}</p>
          <p className="text-sm text-muted-foreground">{t("skills.noSkillsHint")}</p>
          {importButton}
        </div>
      }
    >
      {(skills) => <SkillList {...props} skills={skills} importButton={importButton} />}
    </ReadState>
  );
}

function SkillList(props: Props & { skills: InstalledSkill[]; importButton: ReactNode }) {
  const { t } = useTranslation();
  const shown = props.skills.filter((skill) => matchesFilter(skill, props.filter));
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <input
          className="input min-w-[180px] flex-1 rounded border px-2 py-1"
          placeholder={t("skills.filterPlaceholder")}
          value={props.filter}
          onChange={(e) => props.onFilter(e.target.value)}
        />
        {props.importButton}
        {props.canOrganize && (
          <button
            type="button"
            className="btn-secondary"
            title={t("skills.aiOrganizeHint")}
            disabled={props.organizing}
            onClick={props.onOrganize}
          >
            {props.organizing ? <Loader2 size={14} className="animate-spin" /> : <Sparkles size={14} />} {t("skills.aiOrganize")}
          </button>
        )}
      </div>
      {shown.length === 0 ? (
        <div className="card text-center text-muted-foreground">{t("skills.noResults")}</div>
      ) : (
        shown.map((skill) => props.renderCard(skill))
      )}
    </div>
  );
}
