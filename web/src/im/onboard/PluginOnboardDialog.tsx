// The onboarding a backend plug-in offers: a QR code to scan, or an address to open.
// Its texts have no language-pack entries, so every language shows the English defaults.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check } from "lucide-react";
import { openExternalUrl, REQUEST_LIMIT_MS, timeLimit } from "../../platform";
import { pollLoop } from "../../ui/pollLoop";
import { refusalOf, sendStep } from "../../api/backendWrite";
import { anyObject } from "../../api/shapes";
import { failureText, textField, type OnboardAnswer } from "./onboardCall";
import { QrDialogFrame, Spinner } from "./QrDialogFrame";
import { QrImage } from "./QrImage";

export interface PluginOnboardInfo {
  type: string;
  start_endpoint: string;
  poll_endpoint: string;
  description?: string;
}

export interface PluginOnboardDialogProps {
  pluginId: string;
  apiBaseUrl: string;
  onboard: PluginOnboardInfo;
  onClose: () => void;
  onSuccess: (credentials: Record<string, unknown>) => void;
}

const POLLED_PHASES = new Set(["scanning", "waiting", "scanned"]);
const POLL_MS = 3000;

/** Only web addresses leave the page; anything else a plug-in sends is not opened. */
function isWebAddress(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

export function PluginOnboardDialog({ pluginId, apiBaseUrl, onboard, onClose, onSuccess }: PluginOnboardDialogProps) {
  const { t } = useTranslation();
  const [phase, setPhase] = useState("initializing");
  const [qr, setQr] = useState("");
  const [error, setError] = useState("");
  const [flow, setFlow] = useState(0);
  const generation = useRef(0);
  const onSuccessRef = useRef(onSuccess);
  onSuccessRef.current = onSuccess;
  const base = `${apiBaseUrl}/api/plugins/${encodeURIComponent(pluginId)}`;

  const call = async (endpoint: string, signal?: AbortSignal): Promise<OnboardAnswer> => {
    return sendStep(`${base}${endpoint}`, anyObject, { signal: timeLimit(REQUEST_LIMIT_MS, signal) });
  };

  // start, on opening and on Retry / Refresh (each bumps `flow`); the inputs are fixed for a dialog's life
  useEffect(() => {
    const mine = ++generation.current;
    setPhase("initializing");
    setError("");
    call(onboard.start_endpoint).then(
      (answer) => {
        if (generation.current !== mine) return;
        // a start the service refused ends the flow with its words
        const refusal = refusalOf(answer);
        if (refusal !== null) {
          setError(refusal);
          setPhase("error");
          return;
        }
        const qrData = textField(answer, "qr_data");
        const authUrl = textField(answer, "auth_url");
        if (qrData) {
          setQr(qrData);
          setPhase("scanning");
        } else if (authUrl) {
          if (isWebAddress(authUrl)) void openExternalUrl(authUrl).catch(() => undefined);
          setPhase("waiting");
        } else {
          setPhase(textField(answer, "status") || "waiting");
        }
      },
      (failure: unknown) => {
        if (generation.current !== mine) return;
        setError(failureText(failure) || "Connection error");
        setPhase("error");
      },
    );
    return () => {
      generation.current += 1;
    };
  }, [flow]);

  // poll while waiting for the user: one request at a time, the next a period after the last ended
  const polling = POLLED_PHASES.has(phase);
  useEffect(() => {
    if (!polling) return;
    const mine = generation.current;
    return pollLoop(
      async (signal) => {
        let answer: OnboardAnswer;
        try {
          answer = await call(onboard.poll_endpoint, signal);
        } catch {
          return; // the next poll asks again
        }
        if (signal.aborted || generation.current !== mine) return "done";
        const status = textField(answer, "status");
        const qrData = textField(answer, "qr_data");
        if (status === "success") {
          setPhase("success");
          onSuccessRef.current(anyObject.safeParse(answer.credentials).data ?? {});
          return "done";
        }
        if (status === "expired") {
          if (qrData) {
            setQr(qrData);
            setPhase("scanning");
          } else {
            setPhase("expired");
          }
        } else {
          if (qrData) setQr(qrData);
          setPhase(status || "waiting");
        }
      },
      POLL_MS,
      { immediate: false },
    );
  }, [polling, flow]);

  const title = onboard.type === "qr" ? t("im.pluginQrTitle", "Scan QR Code") : t("im.pluginOnboardTitle", "Connect Account");
  const again = () => setFlow((n) => n + 1);
  return (
    <QrDialogFrame title={title} subtitle={onboard.description} onClose={onClose} width={400}>
      <div data-testid="qr-phase" data-phase={phase} className="im-qr-phase">
        {phase === "initializing" && <Spinner />}
        {(phase === "scanning" || phase === "scanned") && qr && <QrImage value={qr} size={220} />}
        {phase === "scanning" && <p className="im-qr-muted">{t("im.pluginQrWaiting", "Waiting for scan...")}</p>}
        {phase === "scanned" && <p className="im-qr-scaned">{t("im.pluginQrScanned", "Scanned! Confirming...")}</p>}
        {phase === "waiting" && <Spinner />}
        {phase === "success" && (
          <>
            <span className="im-qr-check">
              <Check size={28} />
            </span>
            <p>{t("im.pluginOnboardSuccess", "Connected successfully!")}</p>
          </>
        )}
        {phase === "expired" && (
          <>
            <p className="im-qr-error">{t("im.pluginQrExpired", "QR code expired")}</p>
            <button type="button" className="btn-primary" onClick={again}>
              {t("im.pluginQrRefresh", "Refresh")}
            </button>
          </>
        )}
        {phase === "error" && (
          <>
            <p className="im-qr-error">{error}</p>
            <button type="button" className="btn-primary" onClick={again}>
              {t("im.pluginOnboardRetry", "Retry")}
            </button>
          </>
        )}
      </div>
    </QrDialogFrame>
  );
}
