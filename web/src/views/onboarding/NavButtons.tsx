// Back and forward buttons of a step's footer.
import { useTranslation } from "react-i18next";

export function NavButtons(props: { onBack?: () => void; forward: string; primary: boolean; onForward: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex gap-2">
      {props.onBack && (
        <button type="button" className="btn-secondary" onClick={props.onBack}>
          {t("config.prev")}
        </button>
      )}
      <button type="button" className={props.primary ? "btn-primary" : "btn-secondary"} onClick={props.onForward}>
        {props.forward}
      </button>
    </div>
  );
}
