// The web access password: its hint, a new one typed or drawn at random.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { copyText, toastDismiss, toastLoading, toastSuccess } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { Section } from "../../config/EnvFields";
import { getJson } from "../../api/apiJson";
import { postJson } from "../../api/backendWrite";
import { useUnsavedForm } from "../../ui/useUnsavedForm";

// no I, L, O, i, l, o, 0 or 1: nothing to misread when typed by hand
const PASSWORD_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";
const PASSWORD_LENGTH = 16;

/** A password drawn uniformly from the alphabet with the page's cryptographic random source. */
export function randomPassword(): string {
  const size = PASSWORD_ALPHABET.length;
  const limit = 256 - (256 % size);
  let password = "";
  const bytes = new Uint8Array(1);
  while (password.length < PASSWORD_LENGTH) {
    crypto.getRandomValues(bytes);
    if (bytes[0] < limit) password += PASSWORD_ALPHABET[bytes[0] % size];
  }
  return password;
}

export function WebPasswordSection({ httpApiBase }: { httpApiBase: string }) {
  const { t } = useTranslation();
  const [hint, setHint] = useState<string | null>(null);
  const [typed, setTyped] = useState("");
  const [working, setWorking] = useState(false);
  const [generated, setGenerated] = useState<string | null>(null);
  // a password typed and not set is told when the section goes (never the password itself)
  useUnsavedForm("WebPassword", () => (typed ? t("adv.webPasswordLeftUnsaved") : null));

  const loadHint = useCallback(async () => {
    try {
      const body = await getJson(`${httpApiBase}/api/auth/password-hint`, 10_000);
      setHint(typeof body.hint === "string" ? body.hint : "");
    } catch {
      setHint(null);
    }
  }, [httpApiBase]);

  useEffect(() => {
    void loadHint();
  }, [loadHint]);

  const change = async (password: string, random: boolean) => {
    setWorking(true);
    const loading = toastLoading(t("common.loading"));
    try {
      await postJson(`${httpApiBase}/api/auth/change-password`, { new_password: password });
      toastDismiss(loading);
      setTyped("");
      if (random) {
        setGenerated(password);
        void copyText(password);
        toastSuccess(t("adv.webPasswordReset", { password }));
      } else {
        toastSuccess(t("adv.webPasswordChanged"));
      }
      void loadHint();
    } catch (error) {
      toastDismiss(loading);
      toastRequestFailure(t("adv.webPasswordNotChanged"), error, t);
    } finally {
      setWorking(false);
    }
  };

  return (
    <Section title={t("adv.webPasswordTitle")} subtitle={t("adv.webPasswordHint")}>
      {hint !== null && (
        <div className="text-sm" data-testid="password-hint">
          {t("adv.webPasswordCurrent")}: {hint || "—"}
        </div>
      )}
      <div className="flex flex-wrap gap-2">
        <input
          className="login-input flex-1"
          type="password"
          value={typed}
          placeholder={t("adv.webPasswordNewPlaceholder")}
          onChange={(event) => setTyped(event.target.value)}
        />
        <button type="button" className="btn-primary" disabled={!typed.trim() || working} onClick={() => void change(typed.trim(), false)}>
          {t("adv.webPasswordSet")}
        </button>
        <button type="button" className="btn-secondary" disabled={working} onClick={() => void change(randomPassword(), true)}>
          {t("adv.webPasswordRandomize")}
        </button>
      </div>
      {generated && (
        <div className="card flex flex-wrap items-center gap-2 text-sm" data-testid="generated-password">
          <span>{t("adv.webPasswordGenerated")}</span>
          <code className="font-mono">{generated}</code>
          <button
            type="button"
            className="btn-secondary text-xs"
            onClick={() => void copyText(generated).then((ok) => ok && toastSuccess(t("adv.webPasswordCopied")))}
          >
            {t("common.copy")}
          </button>
        </div>
      )}
      <p className="text-muted-foreground text-xs">{t("adv.webPasswordSetHint")}</p>
    </Section>
  );
}
