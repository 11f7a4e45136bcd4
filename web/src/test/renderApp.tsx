// Loads the application afresh (the run mode is fixed at module load) and renders
// it with the toast host, in Chinese.
import { act, render } from "@testing-library/react";
import { vi } from "vitest";

export async function renderFreshApp() {
  vi.resetModules();
  const { initI18n } = await import("../i18n");
  initI18n("zh");
  const { default: App } = await import("../App");
  const { PageToaster } = await import("../platform/toast");
  const platform = await import("../platform");
  // let the first effects' quick answers (version, run mode checks) land inside act
  const result = await act(async () =>
    render(
      <>
        <App />
        <PageToaster />
      </>,
    ),
  );
  return { ...result, platform };
}
