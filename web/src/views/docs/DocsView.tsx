// The user documentation the backend serves, in a full-size frame.
import { useTranslation } from "react-i18next";
import { framedAddress } from "../../platform";
import type { ViewProps } from "../../services/AppServices";

export default function DocsView({ httpApiBase }: ViewProps) {
  const { t } = useTranslation();
  const title = t("sidebar.docs");
  return <iframe className="docs-frame" title={title} src={framedAddress(`${httpApiBase}/user-docs/`, title)} />;
}
