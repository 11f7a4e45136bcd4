// The user documentation the backend serves, in a full-size frame.
import { useTranslation } from "react-i18next";
import { framedAddress } from "../../platform";
import type { ViewProps } from "../../services/AppServices";
import { placeScoped } from "../../services/placeScoped";

function DocsView({ httpApiBase }: ViewProps) {
  const { t } = useTranslation();
  const title = t("sidebar.docs");
  return <iframe className="docs-frame" title={title} src={framedAddress(`${httpApiBase}/user-docs/`, title)} />;
}

export default placeScoped(DocsView);
