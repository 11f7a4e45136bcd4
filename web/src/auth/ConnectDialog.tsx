// Desktop dialog that connects the page to a backend at another address.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { checkAuth, probeHealth, setDesktopRemoteMode, toastDismiss, toastError, toastLoading } from "../platform";
import { Dialog } from "../ui/Dialog";

export interface RemoteConnection {
  url: string;
  authenticated: boolean;
  version: string | undefined;
}

/**
 * Tests the address; only one whose health answers becomes the remote backend. A failed attempt
 * (a mistyped address) leaves the current backend, its mode and its session as they were.
 */
export async function connectRemote(address: string): Promise<RemoteConnection | null> {
  const url = address.startsWith("http") ? address : `http://${address}`;
  const health = await probeHealth(url, 5000);
  if (health?.status !== "ok") return null;
  setDesktopRemoteMode(true, url);
  const authenticated = await checkAuth(url);
  return { url, authenticated, version: health.version };
}

export interface ConnectDialogProps {
  initialAddress: string;
  onClose: () => void;
  onConnected: (connection: RemoteConnection) => void;
}

export function ConnectDialog({ initialAddress, onClose, onConnected }: ConnectDialogProps) {
  const { t } = useTranslation();
  const [address, setAddress] = useState(initialAddress.replace(/^https?:\/\//, ""));

  const confirm = async () => {
    const trimmed = address.trim();
    if (!trimmed) return;
    const loading = toastLoading(t("connect.testing"));
    try {
      const connection = await connectRemote(trimmed);
      if (connection) onConnected(connection);
      else toastError(t("connect.fail"));
    } finally {
      toastDismiss(loading);
    }
  };

  return (
    <Dialog title={t("connect.title")} onClose={onClose}>
      <p className="text-muted-foreground text-sm">{t("connect.hint")}</p>
      <label className="dialog-field">
        <span>{t("connect.address")}</span>
        <input
          className="login-input"
          autoFocus
          value={address}
          placeholder="127.0.0.1:18900"
          onChange={(event) => setAddress(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") void confirm();
          }}
        />
      </label>
      <div className="dialog-actions">
        <button type="button" className="btn-secondary" onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" className="btn-primary" onClick={() => void confirm()}>
          {t("connect.confirm")}
        </button>
      </div>
    </Dialog>
  );
}
