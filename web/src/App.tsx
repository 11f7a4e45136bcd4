// The application's root: shared state, the start decision, screen precedence,
// and the shell of sidebar, top bar and content that hosts every view.
import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  getActiveServer,
  getServers,
  installFetchInterceptor,
  invoke,
  IN_ORG_EDITOR_POPUP,
  IS_DESKTOP,
  IS_MOBILE_APP,
  IS_WEB,
  joinPath,
  listen,
  localBackendUrl,
  logger,
  onWsEvent,
  leaveDesktopRemoteMode,
  rememberedRemoteAddress,
  REMOTE_ADDRESS_KEY,
  steerMainWindow,
  toastError,
  toastSuccess,
  trackVisualViewport,
} from "./platform";
import { z } from "zod";
import { invokeDecoded } from "./api/decode";
import { commandErrorText } from "./ui/actionError";
import { removeBootCard, APP_READY_EVENT } from "./boot/bootCard";
import { ErrorBoundary } from "./boot/ErrorBoundary";
import { AppServicesProvider, type AppServices } from "./services/AppServices";
import { restartLocalService } from "./services/restartLocal";
import { PasswordBanner, PreviewBar, UpdateBanner, VersionMismatchBanner, LoadingScreen } from "./app/components/Banners";
import { ConfirmDialog, useConfirmDialog } from "./ui/ConfirmDialog";
import { placeKey, stillAt } from "./ui/place";
import { usePlaceGuard, usePlaceSwitch } from "./ui/usePlaceSwitch";
import { ConflictDialog } from "./app/components/ConflictDialog";
import { Sidebar } from "./app/components/Sidebar";
import { TopBar } from "./app/components/TopBar";
import { ViewContent } from "./app/components/ViewContent";
import { probeHealth, waitForServiceDown } from "./api/probe";
import { buildHashRoute, type ConfigStep, type ViewId } from "./services/routes";
import type { DataMode } from "./api/types";
import { useAuthGate } from "./app/useAuthGate";
import { useBackendSettings } from "./app/useBackendSettings";
import { useHeartbeat, usePageVisible, useResume } from "./app/useHeartbeat";
import { useLayout } from "./ui/useLayout";
import { useNavigation } from "./app/useNavigation";
import { launchModeShape, noPayload, quitFailedShape } from "./app/shellEvents";
import { chatEndpoints } from "./api/statusData";
import { useStatusRefresh } from "./app/useStatusRefresh";
import { useServiceHere } from "./app/useServiceHere";
import { useSupervision } from "./app/useSupervision";
import { useUpdates } from "./app/useUpdates";
import { useWorkspaces } from "./app/useWorkspaces";
import { BugReportDialog, OnboardingView } from "./app/viewRegistry";
import { ConnectDialog, type RemoteConnection } from "./auth/ConnectDialog";
import { LoginScreen } from "./auth/LoginScreen";
import { ServerManager } from "./auth/ServerManager";
import { useConfigServices } from "./config/useConfigServices";
import { installedBackend, recheckInstalledBackend } from "./onboarding/installedBackend";
import { useStore } from "./onboarding/store";
import { RestartOverlay } from "./views/wizard/RestartOverlay";

const ONBOARDING_GRACE_MS = 15_000;
const STATUS_EVENT_DELAY_MS = 2000;
const CHAT_ENDPOINTS_REFRESH_MS = 300;
const STATUS_EVENTS = new Set(["service_status_changed", "skills:changed", "im:channel_status", "im:new_message"]);

function initialAddress(): string {
  if (IS_MOBILE_APP) return getActiveServer()?.url ?? "";
  if (IS_WEB) return "";
  return rememberedRemoteAddress() ?? localBackendUrl();
}

export default function App() {
  const { t } = useTranslation();
  const nav = useNavigation();
  const layout = useLayout();
  const pageVisible = usePageVisible();
  const confirm = useConfirmDialog();
  const ws = useWorkspaces();

  const [desktopLoading, setDesktopLoading] = useState(IS_DESKTOP && !IN_ORG_EDITOR_POPUP);
  const [dataMode, setDataMode] = useState<DataMode>(IS_DESKTOP ? "local" : "remote");
  const [apiBaseUrl, setApiBaseUrl] = useState(initialAddress);
  const [connectOpen, setConnectOpen] = useState(false);
  const [remoteLogin, setRemoteLogin] = useState<string | null>(null);
  const [bugReportOpen, setBugReportOpen] = useState(false);
  const [onboardingRestarts, setOnboardingRestarts] = useState(0);
  const [chatShown, setChatShown] = useState(false);
  const [backendInstalled, setBackendInstalled] = useState(false);

  const venvDir = ws.platformInfo?.zelmorvinRootDir ? joinPath(ws.platformInfo.zelmorvinRootDir, "venv") : "";
  const refreshStatusRef = useRef<(force?: boolean) => Promise<void>>(async () => undefined);
  const checkHealthRef = useRef<(base: string) => Promise<void>>(async () => undefined);
  const checkMismatchRef = useRef<(backend: string | null | undefined) => void>(() => undefined);

  const sup = useSupervision({
    venvDir,
    currentWorkspaceId: ws.currentWorkspaceId,
    workspaces: ws.workspaces,
    apiBaseUrl,
    dataMode,
    setDataMode,
    setApiBaseUrl,
    refreshAll: ws.refreshAll,
    refreshStatus: (force) => refreshStatusRef.current(force),
    checkEndpointHealth: (base) => checkHealthRef.current(base),
    checkVersionMismatch: (backend) => checkMismatchRef.current(backend),
  });
  // a backend answers on the workspace's port: the heartbeat's and the start's judgement
  const answering = sup.serviceStatus?.running ?? false;
  const httpApiBase = IS_DESKTOP ? (dataMode === "remote" ? apiBaseUrl : ws.localBackend) : apiBaseUrl || window.location.origin;
  const { serviceRunning, servedBy, backendVersion, portStory, backendReturns, countReturn } = useServiceHere({
    dataMode,
    httpApiBase,
    currentWorkspaceId: ws.currentWorkspaceId,
    workspaces: ws.workspaces,
    answering,
    backendVersion: sup.backendVersion,
    setBackendVersion: sup.setBackendVersion,
  });
  const shouldUseHttpApi = dataMode === "remote" || serviceRunning;
  // the local address the page holds follows the workspace's port; a remembered remote one stays
  const shownLocal = useRef(ws.localBackend);
  useEffect(() => {
    const before = shownLocal.current;
    shownLocal.current = ws.localBackend;
    setApiBaseUrl((current) => (current === before ? ws.localBackend : current));
  }, [ws.localBackend]);

  // A confirmation asked at one place acts there or not at all: another server or workspace closes
  // it, and one asked for by what finished after the switch is not shown.
  const place = placeKey({ apiBaseUrl, httpApiBase, currentWorkspaceId: ws.currentWorkspaceId });
  const { close: closeConfirm, askConfirm } = confirm;
  usePlaceSwitch(place, (left) => {
    if (!stillAt(left, place)) closeConfirm();
  });
  const confirmGuard = usePlaceGuard(place);
  const askConfirmHere = useMemo(() => confirmGuard.bind(askConfirm), [confirmGuard, askConfirm]);

  const status = useStatusRefresh({
    dataMode,
    httpApiBase,
    currentWorkspaceId: ws.currentWorkspaceId,
    platformInfo: ws.platformInfo,
    serviceRunning: answering,
    portStoryAt: portStory.storyAt,
    venvDir,
    setServiceStatus: sup.setServiceStatus,
    setServiceRunning: sup.setServiceRunning,
    setBackendVersion: sup.setBackendVersion,
  });
  refreshStatusRef.current = status.refreshStatus;
  checkHealthRef.current = status.checkEndpointHealth;
  const config = useConfigServices({
    shouldUseHttpApi,
    httpApiBase,
    dataMode,
    currentWorkspaceId: ws.currentWorkspaceId,
    apiBaseUrl,
    venvDir,
    workspaces: ws.workspaces,
    setServiceStatus: sup.setServiceStatus,
    setBackendVersion: sup.setBackendVersion,
    refreshStatus: status.refreshStatus,
    checkEndpointHealth: status.checkEndpointHealth,
    waitForServiceDown,
  });
  const restarting = config.restart.phase !== null;
  const updates = useUpdates(status.autoUpdate);
  checkMismatchRef.current = updates.checkVersionMismatch;
  const firstLoadRef = useRef<() => void>(() => undefined);
  const auth = useAuthGate(useCallback(() => firstLoadRef.current(), []));
  const backendReachable = auth.signedIn && !auth.preview;
  const settings = useBackendSettings({
    shouldUseHttpApi: shouldUseHttpApi && backendReachable,
    httpApiBase,
    currentWorkspaceId: ws.currentWorkspaceId,
    serviceRunning,
    dataMode,
    apiBaseUrl,
  });

  // first-load initialisation of the browser build and the mobile shell, after every sign-in
  firstLoadRef.current = () => {
    const base = IS_MOBILE_APP ? (getActiveServer()?.url ?? "") : "";
    setApiBaseUrl(base);
    void ws.refreshAll().catch(() => undefined);
    sup.setServiceRunning(true);
    void probeHealth(base, 3000).then((health) => {
      if (health?.version) sup.setBackendVersion(health.version);
    });
    requestStatusRefresh();
    void status.checkEndpointHealth(base);
  };

  useResume(sup.monitor);
  useHeartbeat(
    sup.monitor,
    {
      probe: (signal) => probeHealth(httpApiBase, 5000, signal),
      checkPidAlive:
        IS_DESKTOP && dataMode === "local" && ws.currentWorkspaceId
          ? () => invokeDecoded("zelmorvin_check_pid_alive", { workspaceId: ws.currentWorkspaceId }, z.boolean())
          : null,
      reportTray: IS_DESKTOP
        ? (trayStatus) => void invoke("set_tray_backend_status", { status: trayStatus }).catch(() => undefined)
        : null,
      setServiceRunning: (running) => {
        sup.setServiceRunning(running);
        if (running) portStory.answered();
      },
      setBackendVersion: sup.setBackendVersion,
      onStateChange: sup.setHeartbeatState,
      onBack: countReturn,
    },
    { workspaceId: ws.currentWorkspaceId, visible: pageVisible, paused: restarting, restartKey: `${dataMode}|${httpApiBase}` },
  );

  // whether the backend package is installed: asked at start and again when the onboarding (which installs it) ends
  const readBackendInstalled = useCallback((venv: string) => {
    invokeDecoded("zelmorvin_version", { venvDir: venv }, z.string()).then(
      (version) => setBackendInstalled(version.trim() !== ""),
      () => undefined,
    );
  }, []);

  // a backend found later (by the status view's Install, a Refresh or a Start) counts for the tools step too
  const { installed: backendFound } = useStore(installedBackend);
  useEffect(() => {
    if (backendFound && venvDir) readBackendInstalled(venvDir);
  }, [backendFound, venvDir, readBackendInstalled]);
  // another data root (a move): whether it has a backend is asked there again
  const venvAsked = useRef(venvDir);
  useEffect(() => {
    const before = venvAsked.current;
    venvAsked.current = venvDir;
    if (IS_DESKTOP && before && venvDir && before !== venvDir) void recheckInstalledBackend(venvDir);
  }, [venvDir]);

  // the desktop start's first reads, once the first refresh has named the workspace and the data root
  const { loadSavedEndpoints } = config.endpoints;
  const startReadsDone = useRef(false);
  useEffect(() => {
    if (!IS_DESKTOP || IN_ORG_EDITOR_POPUP || startReadsDone.current || !ws.platformInfo) return;
    startReadsDone.current = true;
    readBackendInstalled(venvDir);
    void loadSavedEndpoints();
  }, [ws.platformInfo, venvDir, readBackendInstalled, loadSavedEndpoints]);

  const { navigate } = nav;
  const { refreshStatus } = status;
  const { desktopStart } = sup;
  const openOnboarding = useCallback(() => navigate("onboarding"), [navigate]);

  // The narrow layout's height follows the visual viewport (a mobile keyboard shrinks it).
  useEffect(() => trackVisualViewport(), []);

  // mount: ready event, start decision, shell events
  const mounted = useRef(false);
  useEffect(() => {
    if (mounted.current) return;
    mounted.current = true;
    removeBootCard();
    window.dispatchEvent(new Event(APP_READY_EVENT));
    if (!IS_WEB) void desktopStart();
    if (!IS_DESKTOP || IN_ORG_EDITOR_POPUP) return;
    invokeDecoded("is_first_run", {}, z.boolean())
      .then((first) => (first ? openOnboarding() : navigate("status")))
      .catch(() => undefined)
      .finally(() => setDesktopLoading(false));
  }, [desktopStart, navigate, openOnboarding]);

  // shell events are broadcast to every window: the organisation editor's window leaves them to the main one
  useEffect(() => {
    if (!IS_DESKTOP || IN_ORG_EDITOR_POPUP) return;
    const stops = [
      listen("app-launch-mode", launchModeShape, (event) => {
        if (event.payload === "first-run") openOnboarding();
      }),
      listen("open_status", noPayload, () => {
        navigate("status");
        void refreshStatus(true);
      }),
      listen("quit_failed", quitFailedShape, (event) => {
        navigate("status");
        toastError(event.payload.message?.trim() || t("shell.quitFailed"));
        void refreshStatus(true);
      }),
    ];
    return () => stops.forEach((stop) => void stop.then((unlisten) => unlisten()));
  }, [navigate, openOnboarding, refreshStatus, t]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey && event.shiftKey && event.key.toUpperCase() === "O")) return;
      event.preventDefault();
      logger.debug("App", "Force entering onboarding mode");
      setOnboardingRestarts((count) => count + 1);
      openOnboarding();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [openOnboarding]);

  // backend socket events schedule one status refresh 2 s after the last of them
  useEffect(() => {
    if (IS_DESKTOP || !backendReachable) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = onWsEvent((event) => {
      if (!STATUS_EVENTS.has(event.event)) return;
      clearTimeout(timer);
      timer = setTimeout(() => void refreshStatus(false), STATUS_EVENT_DELAY_MS);
    });
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [backendReachable, refreshStatus]);

  useEffect(() => {
    if (nav.view === "chat") setChatShown(true);
  }, [nav.view]);

  // the chat's endpoint picker needs the summary: fetch it shortly after the chat shows without one
  const endpointsKnown = status.endpointCount > 0;
  useEffect(() => {
    if (nav.view !== "chat" || endpointsKnown || !shouldUseHttpApi) return;
    const timer = setTimeout(() => void refreshStatus(true), CHAT_ENDPOINTS_REFRESH_MS);
    return () => clearTimeout(timer);
  }, [nav.view, endpointsKnown, shouldUseHttpApi, refreshStatus]);
  const { endpointSummary, endpointHealth } = status.panel;
  const endpointsForChat = useMemo(() => chatEndpoints(endpointSummary, endpointHealth), [endpointSummary, endpointHealth]);

  const services: AppServices = {
      apiBaseUrl,
      serviceRunning,
      portStory: portStory.story,
      httpApiBase,
      shouldUseHttpApi,
      dataMode,
      currentWorkspaceId: ws.currentWorkspaceId,
      venvDir,
      multiAgentEnabled: settings.multiAgentEnabled,
      platformInfo: ws.platformInfo,
      workspaces: ws.workspaces,
      serviceStatus: sup.serviceStatus,
      heartbeatState: sup.heartbeatState,
      busy: sup.busy,
      backendInstalled,
      backendVersion,
      desktopVersion: updates.desktopVersion,
      disabledViews: settings.disabledViews,
      toggleViewDisabled: settings.toggleViewDisabled,
      storeVisible: settings.storeVisible,
      setStoreVisible: settings.setStoreVisible,
      refreshAll: ws.refreshAll,
      rootMoved: ws.rootMoved,
      refreshStatus: status.refreshStatus,
      restartService: config.restart.restartService,
      readWorkspaceFile: config.files.readWorkspaceFile,
      writeWorkspaceFile: config.files.writeWorkspaceFile,
      startLocalServiceWithConflictCheck: sup.startLocalServiceWithConflictCheck,
      doStartLocalService: sup.doStartLocalService,
      onStartService: () => void startCurrentService("未找到工作区（请先创建/选择一个工作区）"),
      doStopService: sup.doStopService,
      waitForServiceDown,
      setView: nav.navigate,
      askConfirm: askConfirmHere,
      setBackendVersion: sup.setBackendVersion,
      setNewRelease: updates.setNewRelease,
      setUpdateAvailable: updates.setUpdateAvailable,
      setUpdateProgress: updates.setUpdateProgress,
      statusPanel: status.panel,
  };

  // a forced status refresh that runs once the state changes made with it are rendered
  const [statusRefreshRequests, setStatusRefreshRequests] = useState(0);
  const requestStatusRefresh = () => setStatusRefreshRequests((count) => count + 1);
  useEffect(() => {
    if (statusRefreshRequests > 0) void refreshStatus(true);
  }, [statusRefreshRequests, refreshStatus]);

  const onRemoteSignedIn = (url: string) => {
    installFetchInterceptor();
    setRemoteLogin(null);
    setDataMode("remote");
    sup.setServiceRunning(true);
    toastSuccess(t("connect.success"));
    setApiBaseUrl(url);
    requestStatusRefresh();
  };

  const onConnected = (connection: RemoteConnection) => {
    setApiBaseUrl(connection.url);
    localStorage.setItem(REMOTE_ADDRESS_KEY, connection.url);
    setConnectOpen(false);
    updates.checkVersionMismatch(connection.version);
    if (!connection.authenticated) {
      setRemoteLogin(connection.url);
      return;
    }
    setDataMode("remote");
    sup.setServiceRunning(true);
    toastSuccess(t("connect.success"));
    requestStatusRefresh();
  };

  // in the desktop shell an expired session shows the login again only for a remote address
  useEffect(() => {
    if (!IS_DESKTOP) return;
    const expired = () => {
      if (dataMode === "remote") setRemoteLogin(apiBaseUrl);
    };
    window.addEventListener("zelmorvin-auth-expired", expired);
    return () => window.removeEventListener("zelmorvin-auth-expired", expired);
  }, [dataMode, apiBaseUrl]);

  // leaving the remote backend: mode, address, stored address and the platform's flag go back together
  const leaveRemote = () => {
    leaveDesktopRemoteMode();
    localStorage.removeItem(REMOTE_ADDRESS_KEY);
    setApiBaseUrl(localBackendUrl());
    setDataMode("local");
  };

  const disconnect = () => {
    config.env.resetEnvLoaded();
    leaveRemote();
    sup.setServiceRunning(false);
    toastSuccess(t("topbar.disconnected"));
  };

  // A start on a data root without a backend could only fail with the interpreter's traceback:
  // say so plainly and show the status view, whose Install card sets one up.
  const startCurrentService = async (noWorkspaceText: string) => {
    const workspaceId = ws.currentWorkspaceId || ws.workspaces[0]?.id;
    if (!workspaceId) {
      toastError(noWorkspaceText);
      return;
    }
    if ((await recheckInstalledBackend(venvDir)) === false) {
      toastError(t("status.backendNotInstalled"));
      nav.navigate("status");
      return;
    }
    void sup.startLocalServiceWithConflictCheck(workspaceId);
  };
  const startFromTopBar = () => void startCurrentService(t("common.error"));
  // where another workspace's backend answers on this one's port, the top bar offers what the status view does
  const restartFromTopBar = () => {
    const workspaceId = ws.currentWorkspaceId || ws.workspaces[0]?.id;
    if (workspaceId) void restartLocalService(services, workspaceId);
  };
  // a full refresh also notices a backend installed meanwhile, here or from outside
  const refreshFromTopBar = () => {
    if (IS_DESKTOP && venvDir) void recheckInstalledBackend(venvDir);
    void ws
      .refreshAll()
      .catch((error: unknown) => toastError(t("topbar.refreshFailed"), { description: commandErrorText(error, t) }))
      .finally(() => void status.refreshStatus(true));
  };

  // the organisation editor's own window stays at the editor: other choices go to the main window
  const steeredToMain = (view: ViewId, step?: ConfigStep) => {
    if (!IN_ORG_EDITOR_POPUP || view === "org_editor") return false;
    const hash = buildHashRoute(view, step);
    void steerMainWindow(hash, hash ? undefined : view);
    return true;
  };

  const selectView = (view: ViewId) => {
    layout.setMobileSidebarOpen(false);
    if (steeredToMain(view)) return;
    nav.navigate(view);
    if (view === "status") void status.refreshStatus(true);
  };

  const dialogs = (
    <>
      <ConfirmDialog pending={confirm.pending} onClose={confirm.close} />
      {sup.conflict && (
        <ConflictDialog
          conflict={sup.conflict}
          onCancel={sup.closeConflict}
          onStopAndRestart={() => void sup.stopAndRestart()}
          onConnectExisting={() => void sup.connectExisting()}
        />
      )}
    </>
  );

  if (desktopLoading) return <LoadingScreen />;

  if (nav.view === "onboarding") {
    return (
      <AppServicesProvider value={services} backendReturns={backendReturns}>
        <ErrorBoundary view="onboarding">
          <Suspense fallback={<LoadingScreen />}>
            <OnboardingView
              {...services}
              visible
              restartCount={onboardingRestarts}
              env={config.env}
              endpoints={config.endpoints}
              setCurrentWorkspaceId={ws.setCurrentWorkspaceId}
              setServiceStatus={sup.setServiceStatus}
              setAutostartEnabled={status.panel.setAutostartEnabled}
              setApiBaseUrl={setApiBaseUrl}
              checkEndpointHealth={status.checkEndpointHealth}
              finishOnboarding={() => {
                sup.monitor.grace(ONBOARDING_GRACE_MS);
                readBackendInstalled(venvDir);
                nav.navigate("status");
              }}
            />
          </Suspense>
        </ErrorBoundary>
        {dialogs}
      </AppServicesProvider>
    );
  }

  if (IS_MOBILE_APP && auth.serverManagerOpen) {
    return (
      <ServerManager
        activeServerId={getActiveServer()?.id ?? null}
        openAsList={getServers().length > 0}
        onConnect={(server) => {
          setApiBaseUrl(server.url);
          auth.connectToServer(server);
        }}
        onDone={getActiveServer() ? () => auth.setServerManagerOpen(false) : undefined}
      />
    );
  }

  if (auth.authNeeded && !auth.signedIn) {
    if (auth.checking) return <LoadingScreen />;
    return (
      <LoginScreen
        baseUrl={auth.base}
        onSuccess={auth.afterSignIn}
        onSwitchServer={IS_MOBILE_APP ? () => auth.setServerManagerOpen(true) : undefined}
        onPreview={auth.enterPreview}
      />
    );
  }

  if (IS_DESKTOP && remoteLogin !== null) {
    return (
      <LoginScreen
        baseUrl={remoteLogin}
        onSuccess={() => onRemoteSignedIn(remoteLogin)}
        onSwitchServer={() => {
          leaveRemote();
          setRemoteLogin(null);
        }}
      />
    );
  }

  const shellClass = ["app-shell", layout.collapsed ? "sidebar-collapsed" : "", auth.preview ? "with-preview" : ""];
  return (
    <AppServicesProvider value={services} backendReturns={backendReturns}>
      {auth.preview && (
        <ErrorBoundary part="preview bar" className="preview-bar">
          <PreviewBar onConnect={auth.leavePreview} />
        </ErrorBoundary>
      )}
      <div className={shellClass.join(" ").trim()} data-testid="app-shell">
        {layout.narrow && (
          <div
            className={`mobile-overlay${layout.mobileSidebarOpen ? " open" : ""}`}
            onClick={() => layout.setMobileSidebarOpen(false)}
          />
        )}
        <ErrorBoundary part="sidebar">
          <Sidebar
            view={nav.view}
            step={nav.step}
            collapsed={layout.collapsed}
            narrow={layout.narrow}
            mobileOpen={layout.mobileSidebarOpen}
            onToggleCollapse={layout.toggleCollapse}
            onExpand={layout.expand}
            onSelectView={selectView}
            onSelectStep={(configStep) => {
              layout.setMobileSidebarOpen(false);
              if (steeredToMain("wizard", configStep)) return;
              nav.navigate("wizard", configStep);
            }}
            disabledViews={settings.disabledViews}
            multiAgentEnabled={settings.multiAgentEnabled}
            onToggleMultiAgent={(enabled) => void settings.toggleMultiAgent(enabled)}
            storeVisible={settings.storeVisible}
            desktopVersion={updates.desktopVersion}
            backendVersion={backendVersion}
            serviceRunning={serviceRunning}
            onOpenBugReport={() => setBugReportOpen(true)}
          />
        </ErrorBoundary>
        <main className="main-column">
          <ErrorBoundary part="top bar">
            <TopBar
              narrow={layout.narrow}
              onOpenMenu={() => layout.setMobileSidebarOpen(true)}
              activeServerName={getActiveServer()?.name ?? null}
              onOpenServerManager={() => auth.setServerManagerOpen(true)}
              workspaces={ws.workspaces}
              currentWorkspaceId={ws.currentWorkspaceId}
              // what the page holds for this workspace goes only once the place has changed (see usePlaceSwitch)
              // the advice to restart is for a local service: a remote server serves its own workspace
              onSwitchWorkspace={(id) => void ws.switchWorkspace(id, serviceRunning && dataMode === "local")}
              onQuickCreateWorkspace={(name) => ws.quickCreateWorkspace(name, serviceRunning && dataMode === "local")}
              serviceRunning={serviceRunning}
              servedBy={servedBy?.name ?? null}
              apiBaseUrl={httpApiBase}
              endpointCount={status.endpointCount}
              dataMode={dataMode}
              onLogout={() => void auth.signOut()}
              onDisconnect={disconnect}
              onConnect={() => setConnectOpen(true)}
              onStart={startFromTopBar}
              onRestart={restartFromTopBar}
              onRefresh={refreshFromTopBar}
            />
          </ErrorBoundary>
          {/* under the top bar, in the column's flow: a banner covers none of its controls */}
          <div className="shell-banners">
            {auth.passwordBanner && (
              <ErrorBoundary part="password banner">
                <PasswordBanner
                  narrow={layout.narrow}
                  onAction={() => {
                    auth.dismissPasswordBanner();
                    nav.navigate("wizard", "advanced");
                  }}
                  onClose={auth.dismissPasswordBanner}
                />
              </ErrorBoundary>
            )}
            {updates.mismatch && (
              <ErrorBoundary part="version banner" className="banner-mismatch">
                <VersionMismatchBanner mismatch={updates.mismatch} onClose={updates.clearMismatch} />
              </ErrorBoundary>
            )}
          </div>
          <ViewContent
            view={nav.view}
            step={nav.step}
            chatShown={chatShown}
            services={services}
            chatEndpoints={endpointsForChat}
            wizardProps={{
              env: config.env,
              restart: config.restart,
              setServiceStatus: sup.setServiceStatus,
              checkEndpointHealth: status.checkEndpointHealth,
            }}
          />
        </main>
      </div>
      {dialogs}
      <RestartOverlay phase={config.restart.phase} />
      {connectOpen && (
        <ConnectDialog initialAddress={apiBaseUrl} onClose={() => setConnectOpen(false)} onConnected={onConnected} />
      )}
      {updates.newRelease && (
        <ErrorBoundary part="update banner" className="banner-update">
          <UpdateBanner
            release={updates.newRelease}
            progress={updates.progress}
            canInstall={updates.update !== null}
            onInstall={() => void updates.doDownloadAndInstall()}
            onRelaunch={() => void updates.doRelaunchAfterUpdate()}
            onDismiss={updates.dismissRelease}
            onRetry={updates.resetProgress}
          />
        </ErrorBoundary>
      )}
      {bugReportOpen && (
        <Suspense fallback={null}>
          <BugReportDialog httpApiBase={httpApiBase} onClose={() => setBugReportOpen(false)} />
        </Suspense>
      )}
    </AppServicesProvider>
  );
}
