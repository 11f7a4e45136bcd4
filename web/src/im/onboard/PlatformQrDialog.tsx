// What a platform's scan dialog shows in each phase of its flow. Texts come from the
// platform's namespace (feishu, qqbot, wecom, wechat).
import { useTranslation } from "react-i18next";
import { Check } from "lucide-react";
import { QrDialogFrame, Spinner } from "./QrDialogFrame";
import { QrImage } from "./QrImage";
import { useQrFlow, type QrFlowSpec } from "./useQrFlow";

export interface PlatformQrDialogProps {
  ns: "feishu" | "qqbot" | "wecom" | "wechat";
  spec: QrFlowSpec;
  onClose: () => void;
  /** Print the QR value's address under the code. */
  showAddress: boolean;
  /** Warning note shown while scanning. */
  scanNote?: string;
}

export function PlatformQrDialog({ ns, spec, onClose, showAddress, scanNote }: PlatformQrDialogProps) {
  const { t } = useTranslation();
  const flow = useQrFlow(spec);
  const scanning = flow.phase === "scanning" || flow.phase === "scaned";
  return (
    <QrDialogFrame title={t(`${ns}.qrTitle`)} subtitle={t(`${ns}.qrSubtitle`)} onClose={onClose}>
      <div data-testid="qr-phase" data-phase={flow.phase} className="im-qr-phase">
        {(flow.phase === "idle" || flow.phase === "loading") && (
          <>
            <Spinner />
            <p className="im-qr-muted">{t(`${ns}.qrLoading`)}</p>
          </>
        )}
        {scanning && (
          <>
            <QrImage value={flow.qr} />
            {flow.phase === "scaned" ? (
              <p className="im-qr-scaned">{t(`${ns}.qrScaned`)}</p>
            ) : (
              <p className="im-qr-muted">{t(`${ns}.qrScanHint`)}</p>
            )}
            {showAddress && <p className="im-qr-address">{flow.qr}</p>}
            {scanNote && <div className="im-qr-note">{scanNote}</div>}
          </>
        )}
        {flow.phase === "creating" && (
          <>
            <Spinner />
            <p className="im-qr-muted">{t(`${ns}.qrLoginOk`)}</p>
          </>
        )}
        {flow.phase === "success" && (
          <>
            <span className="im-qr-check">
              <Check size={28} />
            </span>
            <p>{t(`${ns}.qrSuccess`)}</p>
          </>
        )}
        {flow.phase === "partial" && (
          <>
            <span className="im-qr-warn-mark">!</span>
            <p>{t(`${ns}.qrPartialSuccess`)}</p>
            <button type="button" className="btn-primary" onClick={onClose}>
              OK
            </button>
          </>
        )}
        {flow.phase === "expired" && (
          <>
            <p className="im-qr-error">{t(`${ns}.qrExpired`)}</p>
            <button type="button" className="btn-primary" onClick={flow.restart}>
              {t(`${ns}.qrRefresh`)}
            </button>
          </>
        )}
        {flow.phase === "error" && (
          <>
            <p className="im-qr-error" data-testid="qr-error">
              {flow.error}
            </p>
            <button type="button" className="btn-primary" onClick={flow.restart}>
              {t(`${ns}.qrRetry`)}
            </button>
          </>
        )}
      </div>
    </QrDialogFrame>
  );
}
