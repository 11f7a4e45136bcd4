// Placeholder root component: shows the product and, in the desktop shell, what
// the shell reports about the platform.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { IS_DESKTOP, invoke } from "./platform";

export default function App() {
  const { t } = useTranslation();
  const [platformInfo, setPlatformInfo] = useState<string | null>(null);

  useEffect(() => {
    window.dispatchEvent(new Event("zelmorvin_app_ready"));
    if (!IS_DESKTOP) return;
    invoke("get_platform_info")
      .then((info) => setPlatformInfo(JSON.stringify(info, null, 2)))
      .catch((error: unknown) => setPlatformInfo(String(error)));
  }, []);

  return (
    <main className="content">
      <div className="card">
        <h1 className="brand-title">{t("brand.title")}</h1>
        <p className="text-muted-foreground">{t("brand.sub")}</p>
        {platformInfo !== null && <pre data-testid="platform-info">{platformInfo}</pre>}
      </div>
    </main>
  );
}
