// The first-run flow: welcome, agreement, endpoints, channels, system options, the
// setup run and the closing page, full window without sidebar or top bar.
import { useEffect, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import type { ServiceStatus } from "../../api/types";
import { useEnvManager, type EnvManager } from "../../config/useEnvManager";
import type { EndpointData } from "../../config/useEndpointData";
import { BACK_STEP, type FlowStep } from "../../onboarding/flowSteps";
import { onboardingStore, setStep } from "../../onboarding/onboardingState";
import type { SetupInputs } from "../../onboarding/setupRun";
import { retrySetupRun, startSetupRun } from "../../onboarding/startSetupRun";
import { useStore } from "../../onboarding/store";
import { chooseWorkspace, probeRunningService, runEnvironmentCheck } from "../../onboarding/welcomeActions";
import { STEP_ENV_KEYS } from "../../services/stepEnvKeys";
import { ChannelStep } from "../wizard-steps/ChannelStep";
import { IS_DESKTOP, joinPath, localBackendUrl, logger } from "../../platform";
import { LLMView } from "../endpoints/LLMView";
import { useEditorData } from "../../services/useEditorData";
import { AgreementStep } from "./AgreementStep";
import { DoneStep } from "./DoneStep";
import { ProgressPage } from "./ProgressPage";
import { NavButtons } from "./NavButtons";
import { StepDots } from "./StepDots";
import { SystemStep } from "./SystemStep";
import { WelcomeStep } from "./WelcomeStep";
import "./onboarding.css";

export interface OnboardingViewProps extends ViewProps {
  /** Grows each time Ctrl+Shift+O asks for the flow from its first step. */
  restartCount: number;
  /** Ends the flow: the App opens the status view. */
  finishOnboarding: () => void;
  /** The App's environment draft and endpoint lists; without them the view keeps its own. */
  env?: EnvManager;
  endpoints?: EndpointData;
  setCurrentWorkspaceId?: (id: string) => void;
  setServiceStatus?: (update: (previous: ServiceStatus | null) => ServiceStatus) => void;
  setApiBaseUrl?: (url: string) => void;
  setAutostartEnabled?: (enabled: boolean) => void;
  /** Never rejects: a failed check keeps the old health. */
  checkEndpointHealth?: (base: string) => Promise<void>;
}

const REFRESH_AGAIN_MS = [3000, 8000];
const REMOTE_DRAFT = "__remote__";

export default function OnboardingView(props: OnboardingViewProps) {
  const { t } = useTranslation();
  const state = useStore(onboardingStore);
  const ownEnv = useEnvManager(props);
  const env = props.env ?? ownEnv;
  const data = useEditorData(props, props.endpoints);

  // on showing, and again for every Ctrl+Shift+O (which also starts over): probe, environment check
  const { restartCount } = props;
  useEffect(() => {
    if (restartCount > onboardingStore.get().restartsSeen) {
      onboardingStore.set({ step: "ob-welcome", detectedService: null, createdWorkspace: null, restartsSeen: restartCount });
    }
    void probeRunningService();
    void runEnvironmentCheck();
  }, [restartCount]);

  const draftOwner = props.currentWorkspaceId ?? (props.dataMode === "remote" ? REMOTE_DRAFT : null);
  const { ensureEnvLoaded } = env;
  useEffect(() => {
    if (draftOwner) void ensureEnvLoaded(draftOwner).catch(() => undefined);
  }, [draftOwner, ensureEnvLoaded]);

  const venvDir =
    props.venvDir || (props.platformInfo?.zelmorvinRootDir ? joinPath(props.platformInfo.zelmorvinRootDir, "venv") : "");

  // the workspace chosen from the program's own list: the App's current id may be a root's read before
  const adoptWorkspace = async (id: string) => {
    await props.refreshAll().catch(() => undefined);
    props.setCurrentWorkspaceId?.(id);
  };
  const markServiceUp = (pid: number | null = null) => {
    if (props.setServiceStatus) props.setServiceStatus(() => ({ running: true, pid, pidFile: "" }));
    else void props.refreshStatus(true).catch(() => undefined);
  };
  const workspaceApp = { adoptWorkspace };

  const connectExisting = async () => {
    if (!IS_DESKTOP) return;
    try {
      await chooseWorkspace(workspaceApp, t("onboarding.defaultWorkspace"));
      props.setApiBaseUrl?.(localBackendUrl());
      markServiceUp(state.detectedService?.pid ?? null);
      await props.refreshStatus(true).catch(() => undefined);
      await props.checkEndpointHealth?.(localBackendUrl());
      props.setView("status");
    } catch (error) {
      logger.error("App", "obConnectExistingService failed", { error: String(error) });
    }
  };

  const runInputs = (): SetupInputs => ({
    lists: {
      endpoints: data.savedEndpoints,
      compiler_endpoints: data.savedCompilerEndpoints,
      stt_endpoints: data.savedSttEndpoints,
    },
    envDraft: env.envDraft,
    channelKeys: STEP_ENV_KEYS.im,
    options: state.options,
    currentWorkspaceId: props.currentWorkspaceId,
    createdWorkspaceId: state.createdWorkspace,
    workspaceCount: props.workspaces.length,
    venvDir,
    httpApiBase: props.httpApiBase,
  });
  const runCallbacks = {
    onWorkspaceChosen: (id: string) => adoptWorkspace(id),
    onServiceUp: () => markServiceUp(),
    onAutostartEnabled: () => props.setAutostartEnabled?.(true),
  };
  const startRun = () => void startSetupRun(runInputs(), t, runCallbacks);
  const retryRun = () => void retrySetupRun(runInputs(), t, runCallbacks);

  const enter = () => {
    props.finishOnboarding();
    void props.refreshAll().catch(() => undefined);
    const refresh = () => void props.refreshStatus(true).catch(() => undefined);
    refresh();
    void props.checkEndpointHealth?.(localBackendUrl());
    for (const delay of REFRESH_AGAIN_MS) setTimeout(refresh, delay);
  };

  const back = (step: FlowStep) => {
    const target = BACK_STEP[step];
    return target ? () => setStep(target) : undefined;
  };

  let body: ReactNode;
  let footer: ReactNode = null;
  switch (state.step) {
    case "ob-welcome":
      body = (
        <WelcomeStep
          state={state}
          venvDir={venvDir}
          workspaceApp={workspaceApp}
          onServiceUp={() => markServiceUp()}
          onConnect={() => void connectExisting()}
          onRootChanged={(nowAt) => props.rootMoved(t("onboarding.welcome.rootReadFailed"), nowAt)}
        />
      );
      break;
    case "ob-agreement":
      body = <AgreementStep state={state} onBack={back("ob-agreement")!} />;
      break;
    case "ob-llm":
      body = (
        <StepFrame title={t("onboarding.llm.title")} desc={t("onboarding.llm.desc")}>
          <LLMView {...props} {...env} {...data} />
          <p className="text-xs text-muted-foreground">{t("onboarding.skipHint")}</p>
        </StepFrame>
      );
      footer = (
        <NavButtons
          onBack={back("ob-llm")}
          forward={data.savedEndpoints.length === 0 ? t("onboarding.llm.skip") : t("config.next")}
          primary={data.savedEndpoints.length > 0}
          onForward={() => setStep("ob-im")}
        />
      );
      break;
    case "ob-im":
      body = (
        <StepFrame title={t("onboarding.im.title")} desc={t("onboarding.im.desc")}>
          <ChannelStep
            envDraft={env.envDraft}
            setEnvDraft={env.setEnvDraft}
            currentWorkspaceId={props.currentWorkspaceId}
            venvDir={venvDir}
            apiBaseUrl={props.apiBaseUrl}
            onRequestRestart={props.restartService}
            wizardMode
            multiAgentEnabled={props.multiAgentEnabled}
            disabledViews={props.disabledViews ?? []}
            toggleViewDisabled={props.toggleViewDisabled ?? (() => undefined)}
          />
          <p className="text-xs text-muted-foreground">{t("onboarding.skipHint")}</p>
        </StepFrame>
      );
      footer = <NavButtons onBack={back("ob-im")} forward={t("config.next")} primary onForward={() => setStep("ob-cli")} />;
      break;
    case "ob-cli":
      body = <SystemStep state={state} />;
      footer = (
        <NavButtons onBack={back("ob-cli")} forward={t("onboarding.system.startInstall")} primary onForward={startRun} />
      );
      break;
    case "ob-progress":
      body = <ProgressPage state={state} />;
      break;
    case "ob-done":
      body = <DoneStep state={state} onEnter={enter} onRetry={retryRun} />;
      break;
  }

  return (
    <div className="onboarding-page" data-testid="onboarding" data-step={state.step}>
      <div className="onboarding-body">{body}</div>
      <div className="onboarding-footer">
        <StepDots step={state.step} />
        {footer}
      </div>
    </div>
  );
}

function StepFrame({ title, desc, children }: { title: string; desc: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-3">
      <div>
        <h1 className="text-xl font-semibold">{title}</h1>
        <p className="text-sm text-muted-foreground">{desc}</p>
      </div>
      {children}
    </div>
  );
}
