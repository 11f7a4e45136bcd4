// Opens the scan dialog a bot form asked for and writes what it yields into the
// bot's credentials; the dialog closes right after its success (a QQ scan that
// yields only the app id stays open to say so).
import { useTranslation } from "react-i18next";
import { toastSuccess } from "../../platform";
import { FeishuQrDialog } from "../onboard/FeishuQrDialog";
import { PluginOnboardDialog } from "../onboard/PluginOnboardDialog";
import { QqBotQrDialog } from "../onboard/QqBotQrDialog";
import { WechatQrDialog } from "../onboard/WechatQrDialog";
import { WecomQrDialog } from "../onboard/WecomQrDialog";
import type { QrKind } from "./BotFields";
import type { BotDraft } from "./useBotDraft";

export interface QrDialogHostProps {
  kind: QrKind | null;
  draft: BotDraft;
  venvDir: string;
  apiBaseUrl: string;
  apiBase: string;
  onClose: () => void;
}

export function QrDialogHost({ kind, draft, venvDir, apiBaseUrl, apiBase, onClose }: QrDialogHostProps) {
  const { t } = useTranslation();
  const common = { venvDir, apiBaseUrl, onClose };
  switch (kind) {
    case "feishu":
      return (
        <FeishuQrDialog
          {...common}
          onSuccess={(appId, appSecret) => {
            draft.setCredentials({ app_id: appId, app_secret: appSecret });
            onClose();
          }}
        />
      );
    case "qqbot":
      return (
        <QqBotQrDialog
          {...common}
          onSuccess={(appId, appSecret, partial) => {
            draft.setCredentials({ app_id: appId, app_secret: appSecret });
            if (!partial) onClose();
          }}
        />
      );
    case "wecom":
      return (
        <WecomQrDialog
          {...common}
          onSuccess={(botId, secret) => {
            draft.setCredentials({ bot_id: botId, secret });
            onClose();
          }}
        />
      );
    case "wechat":
      return (
        <WechatQrDialog
          {...common}
          onSuccess={(token) => {
            draft.setCredentials({ token });
            onClose();
          }}
        />
      );
    case "whatsapp":
      return (
        <PluginOnboardDialog
          pluginId="whatsapp-channel"
          apiBaseUrl={apiBaseUrl || apiBase}
          onboard={{
            type: "qr",
            start_endpoint: "/onboard/start",
            poll_endpoint: "/onboard/poll",
            description: t("im.waQrDescription", "Scan QR code with WhatsApp to connect"),
          }}
          onClose={onClose}
          onSuccess={() => {
            onClose();
            toastSuccess(t("im.pluginOnboardSuccess", "Connected!"));
          }}
        />
      );
    default:
      return null;
  }
}
