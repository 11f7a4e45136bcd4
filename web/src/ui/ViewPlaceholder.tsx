// What a view shows until its screen is built: its title and a plain note.
import { useTranslation } from "react-i18next";

export function ViewPlaceholder({ titleKey }: { titleKey: string }) {
  const { t } = useTranslation();
  return (
    <div className="card view-placeholder" data-testid="view-placeholder">
      <h2 className="text-lg font-semibold">{t(titleKey)}</h2>
      <p className="text-muted-foreground">{t("shell.viewPending")}</p>
    </div>
  );
}
