// The password login card, shown while authentication applies and the page is not signed in.
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { IS_MOBILE_APP, login } from "../platform";
import { WEBSITE_NAME, WEBSITE_URL } from "../ui/links";
import { loginErrorKey } from "./loginMessage";

export interface LoginScreenProps {
  baseUrl: string;
  onSuccess: () => void;
  onSwitchServer?: () => void;
  onPreview?: () => void;
}

export const LOGO_URL = `${import.meta.env.BASE_URL}logo.png`;

export function LoginScreen({ baseUrl, onSuccess, onSwitchServer, onPreview }: LoginScreenProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!password.trim() || busy) return;
    setBusy(true);
    setError("");
    const result = await login(password, baseUrl);
    setBusy(false);
    if (result.success) {
      onSuccess();
      return;
    }
    const message = loginErrorKey(result.error, IS_MOBILE_APP);
    setError("key" in message ? t(message.key) : message.text);
  };

  return (
    <div className="login-screen">
      <form className="login-card" onSubmit={(event) => void submit(event)}>
        <img src={LOGO_URL} alt="" width={56} height={56} />
        <h1 className="login-title">Zelmorvin Web</h1>
        <p className="text-muted-foreground">{t("login.prompt")}</p>
        {IS_MOBILE_APP && baseUrl && <span className="login-chip">🔗 {baseUrl.replace(/^https?:\/\//, "")}</span>}
        {error && (
          <div className="login-error" role="alert">
            {error}
          </div>
        )}
        <input
          type="password"
          className="login-input"
          autoFocus
          disabled={busy}
          value={password}
          placeholder={t("login.passwordPlaceholder")}
          onChange={(event) => setPassword(event.target.value)}
        />
        <button type="submit" className="btn-primary" disabled={busy || !password.trim()}>
          {busy ? t("login.loggingIn") : t("login.submit")}
        </button>
        {onSwitchServer && (
          <button type="button" className="btn-secondary" onClick={onSwitchServer}>
            {t("login.switchServer")}
          </button>
        )}
        {onPreview && (
          <button type="button" className="btn-link" onClick={onPreview}>
            {t("login.preview")}
          </button>
        )}
      </form>
      <p className="login-hint">{t("login.hint")}</p>
      <a className="login-hint" href={WEBSITE_URL} target="_blank" rel="noopener noreferrer">
        {WEBSITE_NAME} - {t("login.downloadDesktop")}
      </a>
    </div>
  );
}
