// Replaces the page with a recovery card when rendering fails anywhere below it.
import { Component, useState, type ErrorInfo, type ReactNode } from "react";
import { copyText, logger } from "../platform";
import { cutStack } from "./errorCapture";

export function errorReport(error: Error | null, userAgent: string): string {
  const name = error?.name || "Error";
  const message = error?.message || "(no message)";
  return `${name}: ${message}\n\nStack:\n${error?.stack ?? ""}\n\nUserAgent: ${userAgent}`;
}

function RecoveryCard({ error }: { error: Error | null }) {
  const [copyLabel, setCopyLabel] = useState("Copy Error");
  const report = errorReport(error, navigator.userAgent);
  return (
    <div className="recovery-screen" role="alert">
      <div className="recovery-card">
        <div className="recovery-face">:(</div>
        <h1>Something went wrong</h1>
        <p>The application encountered an unexpected error. Your data is safe. Click the button below to reload.</p>
        <details>
          <summary>Error Details</summary>
          <pre>{report}</pre>
        </details>
        <div className="recovery-actions">
          <button
            type="button"
            onClick={async () => setCopyLabel((await copyText(report)) ? "Copied!" : "Copy failed")}
          >
            {copyLabel}
          </button>
          <button type="button" className="primary" onClick={() => window.location.reload()}>
            Reload Application
          </button>
        </div>
      </div>
    </div>
  );
}

interface Props {
  children: ReactNode;
}

interface State {
  failed: boolean;
  error: Error | null;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const failure = error as { message?: unknown; stack?: unknown } | null;
    logger.error("ErrorBoundary", `React render error: ${String(failure?.message ?? error)}`, {
      stack: cutStack(failure?.stack),
      componentStack: cutStack(info.componentStack),
    });
  }

  render(): ReactNode {
    return this.state.failed ? <RecoveryCard error={this.state.error} /> : this.props.children;
  }
}
