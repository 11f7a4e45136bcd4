// The platform module: every screen reaches the desktop shell, the backend and
// the page-wide utilities through these exports.
export { IS_DESKTOP, IS_LOCAL_WEB, IS_MOBILE_APP, IS_MOBILE_BROWSER, IS_WEB } from "./mode";
export { invoke, listen } from "./ipc";
export { refuseWhileRootUnread, rootNotRead, RootNotRead, rootRead, rootUnread, sameRoot, type ReadFailureTold } from "./dataRoot";
export type { EventHandler, ShellEvent } from "./ipc";
export {
  checkForUpdate,
  downloadFile,
  getAppVersion,
  getAssetUrl,
  isOpenableUrl,
  openExternalUrl,
  openFileDialog,
  openFileWithDefault,
  proxyFetch,
  readFileBase64,
  relaunchApp,
  saveFileDialog,
  showInFolder,
  writeTextFile,
} from "./system";
export type { AvailableUpdate, FileFilter, ProxyFetchOptions, ProxyFetchResult } from "./system";
export {
  canOpenPopupWindow,
  IN_ORG_EDITOR_POPUP,
  onNavigateRequest,
  openPopupWindow,
  ORG_EDITOR_POPUP_LABEL,
  steerMainWindow,
} from "./popup";
export { onDragDrop } from "./dragDrop";
export type { DragDropHandlers } from "./dragDrop";
export { downloadBlob } from "./download";
export { errorText } from "./errorText";
export { logger } from "./logger";
export type { LogEntry, LogLevel } from "./logger";
export type { ExportResult } from "./logExport";
// Loaded on first use: the export pulls in the download and clipboard helpers.
export const exportLogs = async () => (await import("./logExport")).exportLogs();
export { apiFetch, getApiBase, HttpStatusError, REQUEST_LIMIT_MS, setDesktopRemoteMode } from "./api";
export { reasonInAnswer, reasonInBody, saysWords } from "./serverWords";
export { Refused, refusalOf, refusalWords, refusedOutright, saysSucceeded, statusSays } from "./refusal";
export { writeRequest } from "./writeRequest";
export type { Write, WriteMethod } from "./writeRequest";
export {
  DEFAULT_API_PORT,
  isBackendAddress,
  localBackendPort,
  localBackendUrl,
  rememberedRemoteAddress,
  REMOTE_ADDRESS_KEY,
  setLocalBackendPort,
} from "./backendAddress";
export { framedAddress } from "./frame";
export { askHealth, probeHealth, testConnection } from "./health";
export type { ConnectionFailure, ConnectionTest, HealthAnswer, HealthReply } from "./health";
export { isTimeout, timeLimit, withTimeLimit } from "./timeLimit";
export { leaveDesktopRemoteMode } from "./remoteMode";
export {
  AUTH_EXPIRED_EVENT,
  authFetch,
  checkAuth,
  currentCredentials,
  forgetAccessToken,
  getAccessToken,
  installFetchInterceptor,
  isAuthRequired,
  isDesktopRemoteMode,
  isPasswordUserSet,
  isTokenExpiringSoon,
  login,
  logout,
  passwordGenerated,
  refreshAccessToken,
  sendWith,
  type ServerCredentials,
} from "./auth";
export {
  addServer,
  getActiveServer,
  getActiveServerId,
  getServers,
  normalizeServerUrl,
  removeServer,
  setActiveServer,
  updateServer,
} from "./servers";
export type { ServerRecord } from "./servers";
export { disconnectWs, isWsConnected, onWsEvent, reconnectWsNow } from "./ws";
export type { WsEvent } from "./ws";
export { toastDismiss, toastError, toastInfo, toastLoading, toastSuccess } from "./toast";
export { copyText } from "./clipboard";
export { markContextMenuHandled } from "./contextMenu";
export {
  applyTheme,
  getThemePreference,
  initTheme,
  setThemePreference,
  THEME_CHANGE_EVENT,
} from "./theme";
export type { ThemePreference } from "./theme";
export { joinPath } from "./paths";
export { trackVisualViewport } from "./viewport";
