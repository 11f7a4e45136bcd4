// Render-error boundaries: the page-wide one replaces the page with a recovery card;
// a view's own one shows the same card inline in the content area, and a part of the
// shell (sidebar, top bar, a banner) shows a small one in its own place, each with a
// Retry that remounts it, so the rest of the window keeps working.
import { Component, Fragment, useState, type ErrorInfo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { copyText, logger } from "../platform";
import { PageToaster } from "../platform/toast";
import { cutStack } from "./errorCapture";

export function errorReport(error: Error | null, userAgent: string): string {
  const name = error?.name || "Error";
  const message = error?.message || "(no message)";
  return `${name}: ${message}\n\nStack:\n${error?.stack ?? ""}\n\nUserAgent: ${userAgent}`;
}

interface RecoveryTexts {
  title: string;
  text: string;
  details: string;
  copy: string;
  copied: string;
  copyFailed: string;
  retry: string;
  reload: string;
}

/** The page-wide card's fixed words, for when the language packs are not ready: it stands in for the whole page. */
const PAGE_WIDE_TEXTS: RecoveryTexts = {
  title: "Something went wrong",
  text: "The application encountered an unexpected error. Your data is safe. Click the button below to reload.",
  details: "Error Details",
  copy: "Copy Error",
  copied: "Copied!",
  copyFailed: "Copy failed",
  retry: "Retry",
  reload: "Reload Application",
};

/** Every card speaks the user's language, like the window around it, while the language packs can. */
function useRecoveryTexts(pageWide: boolean): RecoveryTexts {
  const { t, i18n } = useTranslation();
  if (pageWide && !(i18n?.isInitialized && i18n.exists("shell.recovery.title"))) return PAGE_WIDE_TEXTS;
  return {
    title: t("shell.recovery.title"),
    text: t("shell.recovery.text"),
    details: t("shell.recovery.details"),
    copy: t("shell.recovery.copy"),
    copied: t("shell.recovery.copied"),
    copyFailed: t("shell.recovery.copyFailed"),
    retry: t("shell.recovery.retry"),
    reload: t("shell.recovery.reload"),
  };
}

function RecoveryActions({ report, texts, onRetry }: { report: string; texts: RecoveryTexts; onRetry?: () => void }) {
  const [copied, setCopied] = useState<boolean | null>(null);
  const copyLabel = copied === null ? texts.copy : copied ? texts.copied : texts.copyFailed;
  return (
    <div className="recovery-actions">
      <button type="button" onClick={async () => setCopied(await copyText(report))}>
        {copyLabel}
      </button>
      {onRetry && (
        <button type="button" onClick={onRetry}>
          {texts.retry}
        </button>
      )}
      <button type="button" className="primary" onClick={() => window.location.reload()}>
        {texts.reload}
      </button>
    </div>
  );
}

/**
 * The recovery card: page-wide (no Retry), inline in the content area for a view, or small in
 * the place of a part of the shell (`partClass` given, perhaps empty).
 */
function RecoveryCard({ error, onRetry, partClass }: { error: Error | null; onRetry?: () => void; partClass?: string }) {
  const texts = useRecoveryTexts(!onRetry);
  const report = errorReport(error, navigator.userAgent);
  const details = (
    <>
      <details>
        <summary>{texts.details}</summary>
        <pre>{report}</pre>
      </details>
      <RecoveryActions report={report} texts={texts} onRetry={onRetry} />
    </>
  );
  if (partClass !== undefined) {
    return (
      <div className={`recovery-part ${partClass}`.trim()} role="alert">
        <strong>{texts.title}</strong>
        {details}
      </div>
    );
  }
  return (
    <div className={onRetry ? "recovery-inline" : "recovery-screen"} role="alert">
      <div className="recovery-card">
        <div className="recovery-face">:(</div>
        <h1>{texts.title}</h1>
        <p>{texts.text}</p>
        {details}
      </div>
    </div>
  );
}

interface Props {
  children: ReactNode;
  /** Set for a view's own boundary: the card shows inline, with a Retry; names the view in the log. */
  view?: string;
  /** Set for a part of the shell: a small card in its place, with a Retry; names the part in the log. */
  part?: string;
  /** The part's own classes for its card, so that a fixed banner's card stays where the banner was. */
  className?: string;
}

interface State {
  failed: boolean;
  error: Error | null;
  /** Bumped by Retry so the children mount afresh. */
  attempt: number;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { failed: true, error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const failure = error as { message?: unknown; stack?: unknown } | null;
    logger.error("ErrorBoundary", `React render error: ${String(failure?.message ?? error)}`, {
      ...(this.props.view ? { view: this.props.view } : {}),
      ...(this.props.part ? { part: this.props.part } : {}),
      stack: cutStack(failure?.stack),
      componentStack: cutStack(info.componentStack),
    });
  }

  private retry = (): void => {
    this.setState((state) => ({ failed: false, error: null, attempt: state.attempt + 1 }));
  };

  render(): ReactNode {
    if (this.state.failed) {
      const { view, part, className } = this.props;
      const partClass = part ? (className ?? "") : undefined;
      return <RecoveryCard error={this.state.error} onRetry={view || part ? this.retry : undefined} partClass={partClass} />;
    }
    return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
  }
}

/** The toast host in a boundary of its own: a toast that cannot be drawn takes down only the toasts. */
export function GuardedPageToaster() {
  return (
    <ErrorBoundary part="toaster">
      <PageToaster />
    </ErrorBoundary>
  );
}
