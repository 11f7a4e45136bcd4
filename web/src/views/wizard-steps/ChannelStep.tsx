// The instant-messaging step: the supported platforms with their documentation and,
// outside the onboarding, the chain-push switch and the bot panel.
import { useTranslation } from "react-i18next";
import { BookOpen, Info } from "lucide-react";
import { copyText, localBackendUrl, openExternalUrl, toastSuccess } from "../../platform";
import { BotManager } from "../../im/bots/BotManager";
import { PlatformLogo } from "../../im/PlatformLogo";
import { BoolField, type EnvBinding } from "../../config/EnvFields";
import { CHANNEL_GUIDE_URL, PLATFORM_TILES } from "./channelLinks";

export interface ChannelStepProps extends EnvBinding {
  currentWorkspaceId: string | null;
  venvDir: string;
  /** The App's backend address; absent means the local backend, an empty text is passed on. */
  apiBaseUrl?: string;
  onRequestRestart: () => void | Promise<void>;
  /** Inside the onboarding: platforms only, no chain push and no bots. */
  wizardMode?: boolean;
  multiAgentEnabled: boolean;
  disabledViews: string[];
  toggleViewDisabled: (view: string) => void;
}

export function ChannelStep(props: ChannelStepProps) {
  const { t } = useTranslation();
  const { wizardMode = false } = props;
  const label = (text: string) => t(text, { defaultValue: text });

  return (
    <div className="card flex flex-col gap-4" data-testid="channel-step">
      <div className="flex items-start justify-between gap-4">
        <div>
          <div className="flex items-center gap-2">
            <h2 className="text-lg font-semibold">{t("config.imTitle")}</h2>
            <button
              type="button"
              className="btn-link"
              title={t("config.imGuideDoc")}
              onClick={() => {
                void copyText(CHANNEL_GUIDE_URL).then((copied) => copied && toastSuccess(t("config.imGuideDocCopied")));
              }}
            >
              {t("config.imGuideDoc")}
            </button>
          </div>
          <p className="text-muted-foreground text-sm">{t("config.imHint")}</p>
        </div>
        {!wizardMode && (
          <div className="flex min-w-56 flex-col gap-1" data-testid="chain-push">
            <BoolField k="IM_CHAIN_PUSH" label={t("config.imChainPush")} envDraft={props.envDraft} setEnvDraft={props.setEnvDraft} />
            <p className="text-muted-foreground text-xs">{t("config.imChainPushHelp")}</p>
          </div>
        )}
      </div>

      <div className="flex flex-col gap-2">
        <div className="text-sm font-semibold">{t("config.imPlatformOverview")}</div>
        <div className="grid grid-cols-[repeat(auto-fill,minmax(130px,1fr))] gap-2">
          {PLATFORM_TILES.map((tile) => (
            <div key={tile.id} className="im-tile" data-testid={`platform-${tile.id}`}>
              <PlatformLogo type={tile.id} size={24} />
              <span className="flex-1">{label(tile.label)}</span>
              <button
                type="button"
                className="btn-link"
                title={`${t("config.imDoc")} — ${tile.docUrl}`}
                aria-label={`${t("config.imDoc")} — ${tile.docUrl}`}
                onClick={(event) => {
                  event.stopPropagation();
                  void openExternalUrl(tile.docUrl).catch(() => undefined);
                }}
              >
                <BookOpen size={14} />
              </button>
            </div>
          ))}
        </div>
      </div>

      <hr className="border-[var(--line)]" />

      {!wizardMode && (
        <>
          <div className="im-warn-box flex items-start gap-2" style={{ background: "var(--accent-bg)", color: "var(--text)" }}>
            <Info size={14} className="mt-0.5 shrink-0" />
            <span>{t("config.imBotGuide")}</span>
          </div>
          <BotManager
            apiBase={props.apiBaseUrl ?? localBackendUrl()}
            multiAgentEnabled={props.multiAgentEnabled}
            onRequestRestart={props.onRequestRestart}
            venvDir={props.venvDir}
            apiBaseUrl={props.apiBaseUrl ?? ""}
          />
        </>
      )}
    </div>
  );
}
