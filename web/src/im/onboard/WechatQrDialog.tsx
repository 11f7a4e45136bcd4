// WeChat personal-account login: yields an access token.
import { useTranslation } from "react-i18next";
import { onboardCall, platformStep, startFields, textField } from "./onboardCall";
import { PlatformQrDialog } from "./PlatformQrDialog";
import type { PlatformDialogProps } from "./types";
import type { QrFlowSpec } from "./useQrFlow";

export interface WechatQrDialogProps extends PlatformDialogProps {
  onSuccess: (token: string) => void;
}

export function WechatQrDialog({ venvDir, apiBaseUrl, onClose, onSuccess }: WechatQrDialogProps) {
  const { t } = useTranslation();
  const target = { venvDir, apiBaseUrl, commandNeedsVenv: true };
  const spec: QrFlowSpec = {
    start: () => onboardCall(target, platformStep("wechat", "start")),
    readStart: startFields("qrcode", "qrcode_url"),
    poll: (qrcode, signal) => onboardCall(target, platformStep("wechat", "poll", { qrcode }, { qrcode }), signal),
    readPoll: (answer) => {
      const status = textField(answer, "status");
      const token = textField(answer, "token");
      if (status === "confirmed" && token) return { kind: "success", values: [token] };
      if (status === "scaned") return { kind: "wait", phase: "scaned" };
      if (status === "expired") return { kind: "end", phase: "expired", text: t("wechat.qrExpired") };
      if (status === "error") return { kind: "end", phase: "error", text: textField(answer, "message") || t("wechat.qrInitFailed") };
      return { kind: "wait" };
    },
    periodMs: 2000,
    maxPolls: 150,
    initFailedText: t("wechat.qrInitFailed"),
    timeoutText: t("wechat.qrTimeout"),
    onSuccess: ([token]) => onSuccess(token),
  };
  return <PlatformQrDialog ns="wechat" spec={spec} onClose={onClose} showAddress={false} scanNote={t("wechat.qrScanNote")} />;
}
