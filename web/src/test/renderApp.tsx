// Loads the application afresh (the run mode is fixed at module load) and renders
// it with the toast host (in its boundary, as the page has it), in Chinese.
import { act, cleanup, render } from "@testing-library/react";
import type { SetupServer } from "msw/node";
import { toast } from "sonner";
import { afterAll, beforeAll, vi } from "vitest";

/** The view registry a fresh load of the application gets. */
export type FreshViews = Awaited<ReturnType<typeof import("./eagerViewRegistry").eagerViewRegistry>>;

/**
 * Renders the application loaded afresh, its views loaded up front (see eagerViewRegistry) in the
 * run mode of this load: a registry mocked once for the file would keep the views of the first
 * load, whatever the mode. `views` changes the registry as a file's test needs.
 */
export async function renderFreshApp(views: (registry: FreshViews) => FreshViews | Promise<FreshViews> = (registry) => registry) {
  vi.resetModules();
  vi.doMock("../app/viewRegistry", async (importOriginal) =>
    views(await (await import("./eagerViewRegistry")).eagerViewRegistry(importOriginal as () => Promise<typeof import("../app/viewRegistry")>)),
  );
  const { initI18n } = await import("../i18n");
  initI18n("zh");
  const { default: App } = await import("../App");
  const { GuardedPageToaster } = await import("../boot/ErrorBoundary");
  const platform = await import("../platform");
  // let the first effects' quick answers (version, run mode checks) land inside act
  const result = await act(async () =>
    render(
      <>
        <App />
        <GuardedPageToaster />
      </>,
    ),
  );
  return { ...result, platform };
}

/** For a file of whole-app tests: the app's modules loaded once before the first test (their
 * first transform is slow on a busy machine), and `server` answering the tests' requests, with
 * any request it has no handler for an error. */
export function serveAppTests(server: SetupServer) {
  beforeAll(() => import("../App"));
  beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
  afterAll(() => server.close());
}

/** Every recovery card, page-wide, a view's or a shell part's, whatever its language. */
export const RECOVERY_CARDS = ".recovery-screen, .recovery-inline, .recovery-part";

/** Shows `hash`'s route, as a link or the address bar does. */
export function showRoute(hash: string) {
  act(() => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
}

/**
 * Ends a whole-app test: the page goes first (what it tells as it goes is not the next test's),
 * then the shell, the stubbed globals, the route and the toasts.
 */
export async function endFreshApp(shell: { uninstall: () => void }) {
  cleanup();
  await act(() => Promise.resolve());
  shell.uninstall();
  vi.unstubAllGlobals();
  window.location.hash = "";
  toast.dismiss();
}
