// A part of the shell that fails to render fails alone: the sidebar, the top bar, a banner and
// the onboarding each show a card in their own place, with a Retry that brings them back, and
// the rest of the window keeps working.
import type { ComponentType } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell, SETTLED_DESKTOP_ANSWERS } from "./test/fakeShell";
import { renderFreshApp, serveAppTests, type FreshViews } from "./test/renderApp";

const broken = vi.hoisted(() => new Set<string>());

/** The real component, or a render fault while its name is in `broken`. */
async function breakable<P extends object>(name: string, Real: ComponentType<P>) {
  const { createElement } = await import("react");
  return (props: P) => {
    if (broken.has(name)) throw new TypeError(`${name} cannot render`);
    return createElement(Real, props);
  };
}

vi.mock("./app/components/Sidebar", async (importOriginal) => {
  const real = await importOriginal<typeof import("./app/components/Sidebar")>();
  return { ...real, Sidebar: await breakable("sidebar", real.Sidebar) };
});
vi.mock("./app/components/TopBar", async (importOriginal) => {
  const real = await importOriginal<typeof import("./app/components/TopBar")>();
  return { ...real, TopBar: await breakable("top bar", real.TopBar) };
});
vi.mock("./app/components/Banners", async (importOriginal) => {
  const real = await importOriginal<typeof import("./app/components/Banners")>();
  return { ...real, VersionMismatchBanner: await breakable("version banner", real.VersionMismatchBanner) };
});
vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);
const withBreakableOnboarding = async (eager: FreshViews) => ({
  ...eager,
  OnboardingView: await breakable("onboarding", eager.OnboardingView),
});

// a backend of another version than the desktop's (1.2.3): the version banner shows
const server = setupServer(
  http.get("http://127.0.0.1:18900/api/health", () => HttpResponse.json({ status: "ok", version: "9.9.9", pid: 7 })),
  http.all("*", () => HttpResponse.json({})),
);
let shell: FakeShell;

serveAppTests(server);
beforeEach(() => {
  broken.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  window.location.hash = "";
});

async function startDesktop(firstRun = false) {
  shell = installFakeShell((cmd) => (cmd === "is_first_run" ? firstRun : (SETTLED_DESKTOP_ANSWERS[cmd] ?? null)));
  await renderFreshApp(withBreakableOnboarding);
}

const content = () => screen.getByTestId("content");
const openByHash = (hash: string) =>
  act(() => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });

/** The part's card: in the window, not the page-wide one. */
async function partCard() {
  const title = await screen.findByText("出了点问题");
  expect(document.querySelector(".recovery-screen")).toBeNull();
  return title.closest("[role=alert]") as HTMLElement;
}

async function retry(card: HTMLElement, part: string) {
  broken.delete(part);
  fireEvent.click(within(card).getByRole("button", { name: "重试" }));
  await waitFor(() => expect(screen.queryByText("出了点问题")).toBeNull());
}

describe("a part of the shell that fails to render", () => {
  it("the sidebar: its card stands in its place and the views still open", async () => {
    broken.add("sidebar");
    await startDesktop();
    const card = await partCard();
    expect(screen.queryByTestId("sidebar")).toBeNull();
    expect(card.closest("[data-testid=app-shell]")).not.toBeNull();
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "status"));
    openByHash("#/im");
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "im"));
    expect(screen.getByTestId("service-chip")).toBeInTheDocument();
    await retry(card, "sidebar");
    expect(screen.getByTestId("sidebar")).toBeInTheDocument();
  });

  it("the top bar: its card stands in its place and the sidebar still chooses views", async () => {
    broken.add("top bar");
    await startDesktop();
    const card = await partCard();
    expect(screen.queryByTestId("service-chip")).toBeNull();
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "status"));
    fireEvent.click(within(screen.getByTestId("sidebar")).getByRole("button", { name: "消息" }));
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "im"));
    await retry(card, "top bar");
    expect(screen.getByTestId("service-chip")).toBeInTheDocument();
  });

  it("a banner: its card shows where the banner would, and the shell stays", async () => {
    broken.add("version banner");
    await startDesktop();
    const card = await partCard();
    expect(card).toHaveClass("banner-mismatch");
    expect(screen.getByTestId("sidebar")).toBeInTheDocument();
    expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中");
    fireEvent.click(within(screen.getByTestId("sidebar")).getByRole("button", { name: "消息" }));
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "im"));
    await retry(card, "version banner");
    expect(screen.getByText(/版本不一致/)).toBeInTheDocument();
  });

  it("the onboarding: an inline card with a Retry that brings it back", async () => {
    broken.add("onboarding");
    await startDesktop(true);
    const card = await partCard();
    expect(card).toHaveClass("recovery-inline");
    await retry(card, "onboarding");
    expect(await screen.findByRole("button", { name: /开始|Start/ })).toBeInTheDocument();
  });
});
