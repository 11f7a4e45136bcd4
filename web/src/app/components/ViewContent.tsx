// The content area: the chosen view (the chat stays mounted once shown), a faded
// card for disabled modules, and the token statistics' on/off switch.
import { Suspense, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import type { AppServices } from "../../services/AppServices";
import type { ConfigStep, ViewId } from "../../services/routes";
import { VIEW_REGISTRY, WizardView } from "../viewRegistry";
import type { WizardViewProps } from "../../views/wizard/WizardView";
import type { ChatViewProps } from "../../views/chat/ChatView";
import type { ChatEndpointSummary } from "../../api/statusData";
import { ErrorBoundary } from "../../boot/ErrorBoundary";

/** The language key of what a disabled module's card says. */
const DISABLED_MESSAGES: Partial<Record<ViewId, string>> = {
  skills: "shell.disabledTools",
  mcp: "shell.disabledTools",
  im: "shell.disabledIm",
  scheduler: "shell.disabledSoul",
  memory: "shell.disabledSoul",
  token_stats: "shell.disabledSwitch",
};

export interface ViewContentProps {
  view: ViewId;
  step: ConfigStep;
  chatShown: boolean;
  services: AppServices;
  /** The enabled endpoints of the status refresh, with health, for the chat's picker. */
  chatEndpoints: ChatEndpointSummary[];
  /** The App's configuration state the configuration view shares (its `.env` draft also the skills view). */
  wizardProps?: Pick<WizardViewProps, "env" | "restart" | "setServiceStatus" | "checkEndpointHealth">;
}

export function ViewContent({ view, step, chatShown, services, chatEndpoints, wizardProps }: ViewContentProps) {
  const { t } = useTranslation();
  const loading = <div className="card">{t("common.loading")}</div>;
  if (!services.platformInfo) return <section className="content">{loading}</section>;

  const disabled = services.disabledViews.includes(view) && DISABLED_MESSAGES[view];
  const Chat = VIEW_REGISTRY.chat as ComponentType<ChatViewProps>;

  const body = () => {
    if (view === "chat" || view === "onboarding") return null;
    if (view === "wizard") return <WizardView {...services} {...wizardProps} visible step={step} />;
    if (disabled) {
      return (
        <div className="card disabled-card" style={{ opacity: 0.6 }}>
          {t(disabled)}
        </div>
      );
    }
    const View = VIEW_REGISTRY[view];
    return <View {...services} env={wizardProps?.env} visible />;
  };

  return (
    <section className="content" data-testid="content" data-view={view}>
      {view === "token_stats" && (
        <label className="module-switch">
          <input
            type="checkbox"
            role="switch"
            checked={!services.disabledViews.includes("token_stats")}
            onChange={() => services.toggleViewDisabled("token_stats")}
          />
          {t(services.disabledViews.includes("token_stats") ? "common.disabled" : "common.enabled", {
            label: t("sidebar.tokenStats"),
          })}
        </label>
      )}
      {/* each view fails on its own: its boundary keeps the sidebar and top bar usable */}
      {chatShown && (
        <div className="content-fill" hidden={view !== "chat"}>
          <ErrorBoundary view="chat">
            <Suspense fallback={loading}>
              <Chat {...services} endpoints={chatEndpoints} visible={view === "chat"} />
            </Suspense>
          </ErrorBoundary>
        </div>
      )}
      <ErrorBoundary key={view === "wizard" ? `wizard/${step}` : view} view={view}>
        <Suspense fallback={loading}>{body()}</Suspense>
      </ErrorBoundary>
    </section>
  );
}
