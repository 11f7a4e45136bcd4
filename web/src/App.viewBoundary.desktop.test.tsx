// A view that fails to render fails alone: an inline card in the content area with the
// recovery texts in the user's language, Copy Error and a Retry that remounts it, while the sidebar keeps working;
// a new start of the page opens the status view, not the broken one.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { stubClipboard } from "./test/clipboard";
import { installFakeShell, type FakeShell, SETTLED_DESKTOP_ANSWERS } from "./test/fakeShell";
import { renderFreshApp, serveAppTests, type FreshViews } from "./test/renderApp";

const memory = vi.hoisted(() => ({ broken: true, mounts: 0 }));

function MemoryStandIn() {
  memory.mounts += 1;
  if (memory.broken) throw new TypeError("e.map is not a function");
  return <h2>memory shown</h2>;
}
const withBrokenMemory = (eager: FreshViews) => ({ ...eager, VIEW_REGISTRY: { ...eager.VIEW_REGISTRY, memory: MemoryStandIn } });

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const server = setupServer(
  http.get("http://127.0.0.1:18900/api/health", () => HttpResponse.error()),
  http.get("http://127.0.0.1:18900/api/config/*", () => HttpResponse.json({})),
);
let shell: FakeShell;

serveAppTests(server);
beforeEach(() => {
  memory.broken = true;
  memory.mounts = 0;
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  window.location.hash = "";
});

async function startDesktop() {
  shell = installFakeShell((cmd) => {
    return SETTLED_DESKTOP_ANSWERS[cmd] ?? null;
  });
  await renderFreshApp(withBrokenMemory);
}

const content = () => screen.getByTestId("content");
const openByHash = (hash: string) =>
  act(() => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });

describe("a view's own render-error boundary", () => {
  it("shows the card inside the content area, retries by remounting, and leaves the sidebar working", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    await startDesktop();
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "status"));

    openByHash("#/memory");
    const card = await within(content()).findByRole("alert");
    expect(within(card).getByText("出了点问题")).toBeInTheDocument();
    expect(within(card).getByText("错误详情")).toBeInTheDocument();
    expect(screen.getByTestId("sidebar")).toBeInTheDocument();
    expect(document.querySelector(".recovery-screen")).toBeNull();

    fireEvent.click(within(card).getByRole("button", { name: "复制错误" }));
    expect(await within(card).findByText("已复制！")).toBeInTheDocument();
    expect(writeText.mock.calls[0][0]).toMatch(/^TypeError: e\.map is not a function\n\nStack:\n/);

    memory.broken = false;
    const mountsBefore = memory.mounts;
    fireEvent.click(within(card).getByRole("button", { name: "重试" }));
    expect(await within(content()).findByText("memory shown")).toBeInTheDocument();
    expect(memory.mounts).toBeGreaterThan(mountsBefore);

    // broken again: another view chosen in the sidebar still opens
    memory.broken = true;
    openByHash("#/status");
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "status"));
    openByHash("#/memory");
    await within(content()).findByRole("alert");
    fireEvent.click(within(screen.getByTestId("sidebar")).getByRole("button", { name: "消息" }));
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "im"));
    expect(within(content()).queryByText("出了点问题")).toBeNull();
  });

  it.each(["#/memory", "#/org-editor"])("a new start at %s opens the status view once the first-run answer is no", async (hash) => {
    window.location.hash = hash;
    await startDesktop();
    await waitFor(() => expect(content()).toHaveAttribute("data-view", "status"));
    expect(screen.queryByText("出了点问题")).toBeNull();
  });
});
