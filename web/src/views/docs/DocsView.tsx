// The user documentation the backend serves, in a full-size frame.
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";

export default function DocsView({ httpApiBase }: ViewProps) {
  const { t } = useTranslation();
  return <iframe className="docs-frame" title={t("sidebar.docs")} src={`${httpApiBase}/user-docs/`} />;
}
