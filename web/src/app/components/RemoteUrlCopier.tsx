// Copies the address at which other devices on the network reach this backend's web page.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { copyText, localBackendUrl } from "../../platform";
import { probeHealth } from "../../api/probe";

const NOT_SHAREABLE = new Set(["127.0.0.1", "::1", "localhost"]);

export async function remoteWebUrl(address: string): Promise<string | null> {
  const base = address || localBackendUrl();
  const health = (await probeHealth(base, 3000)) ?? (await probeHealth(localBackendUrl(), 3000));
  const ip = health?.local_ip;
  if (!ip || NOT_SHAREABLE.has(ip)) return null;
  let port = "18900";
  try {
    port = new URL(base).port || port;
  } catch {
    // keep the default port
  }
  return `http://${ip}:${port}/web`;
}

export function RemoteUrlCopier({ address }: { address: string }) {
  const { t } = useTranslation();
  const [label, setLabel] = useState<string | null>(null);

  const copy = async () => {
    const url = await remoteWebUrl(address);
    if (url) {
      await copyText(url);
      setLabel(t("common.copied"));
      setTimeout(() => setLabel(null), 2000);
    } else {
      setLabel(t("topbar.ipNotFound"));
      setTimeout(() => setLabel(null), 4000);
    }
  };

  return (
    <button type="button" className="topbar-chip" title={t("topbar.copyRemoteUrl")} onClick={() => void copy()}>
      {label ?? t("topbar.remoteUrl")}
    </button>
  );
}
