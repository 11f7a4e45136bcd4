// The switch of a section that shows or hides a view of the sidebar.
import { useTranslation } from "react-i18next";
import { SectionToggle } from "../../config/EnvFields";

export function ViewSwitch({ view, disabledViews, onToggle }: { view: string; disabledViews: string[]; onToggle: () => void }) {
  const { t } = useTranslation();
  return (
    <SectionToggle
      on={!disabledViews.includes(view)}
      onLabel={t("config.toolsSkillsEnabled")}
      offLabel={t("config.toolsSkillsDisabled")}
      onToggle={onToggle}
    />
  );
}
