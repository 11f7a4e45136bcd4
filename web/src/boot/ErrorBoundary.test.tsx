import { stubClipboard } from "../test/clipboard";
import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import i18n from "i18next";
import { initI18n } from "../i18n";
import { ErrorBoundary, GuardedPageToaster } from "./ErrorBoundary";

function Broken(): never {
  throw new TypeError("cannot read x");
}

describe("render-error boundary", () => {
  it("logs the error and shows the recovery card with a copyable report", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const writeText = vi.fn().mockResolvedValue(undefined);
    stubClipboard({ writeText });
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText(":(")).toBeInTheDocument();
    expect(screen.getByText("Something went wrong")).toBeInTheDocument();
    expect(screen.getByText("Error Details")).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith(
      expect.stringMatching(/\[ERROR\] \[ErrorBoundary\] React render error: cannot read x \{"stack":/),
    );
    fireEvent.click(screen.getByText("Copy Error"));
    expect(await screen.findByText("Copied!")).toBeInTheDocument();
    expect(writeText.mock.calls[0][0]).toMatch(/^TypeError: cannot read x\n\nStack:\n[\s\S]*\n\nUserAgent: /);
  });

  it("words the page-wide card in the window's language once the language packs are loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    initI18n("zh");
    await i18n.changeLanguage("zh");
    try {
      render(
        <ErrorBoundary>
          <Broken />
        </ErrorBoundary>,
      );
      expect(screen.getByText("出了点问题")).toBeInTheDocument();
      expect(screen.getByText("重新加载应用")).toBeInTheDocument();
    } finally {
      await i18n.changeLanguage("en");
    }
  });

  it("keeps a toast that cannot be drawn to the toaster's own card: the page beside it stays", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    initI18n("en");
    render(
      <>
        <main>the page</main>
        <GuardedPageToaster />
      </>,
    );
    act(() => {
      toast.error(<Broken />);
    });
    expect(await screen.findByText("Something went wrong")).toBeInTheDocument();
    expect(screen.getByText("the page")).toBeInTheDocument();
    act(() => toast.dismiss());
  });
});
