import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { initI18n } from "../../i18n";
import { AskUserCard } from "./AskUserCard";
import { formatAskAnswer } from "./formatAskAnswer";
import { loadMarkdownModules } from "../../ui/markdownModules";
import { MessageRow } from "./MessageRow";
import { SecurityConfirmDialog } from "./SecurityConfirmDialog";
import { stripSummaryMarkers } from "./stripSummaryMarkers";
import { ThinkingChainView } from "./ThinkingChainView";
import type { ChatMessage } from "./types";

initI18n("zh");

function row(message: Partial<ChatMessage>) {
  const full: ChatMessage = { id: "m", role: "assistant", content: "", timestamp: 0, ...message };
  return render(
    <MessageRow
      message={full}
      displayMode="flat"
      showChain
      apiBaseUrl="http://b"
      onSkip={() => {}}
      onAnswer={() => {}}
      onPreview={() => {}}
    />,
  );
}

describe("message rendering", () => {
  it("never renders raw HTML or javascript: links from a reply as live markup", async () => {
    await loadMarkdownModules();
    const { container } = row({
      content:
        '**bold** <img src=x onerror="alert(1)"> <script>alert(2)</script>\n\n[click](javascript:alert(3)) [ok](https://example.com)\n\n<a href="javascript:alert(4)">raw</a>',
    });
    await waitFor(() => expect(container.querySelector("strong")).not.toBeNull());
    expect(container.querySelector("img, script")).toBeNull();
    const hrefs = [...container.querySelectorAll("a")].map((a) => a.getAttribute("href") ?? "");
    expect(hrefs.some((h) => h.toLowerCase().includes("javascript"))).toBe(false);
    expect(hrefs).toContain("https://example.com");
  });

  it("shows user text as plain text", () => {
    const { container } = row({ role: "user", content: "<b>hi</b> **x**" });
    expect(container.querySelector("b, strong")).toBeNull();
    expect(screen.getByText("<b>hi</b> **x**")).toBeInTheDocument();
  });

  it("hides the backend's summary markers", () => {
    expect(stripSummaryMarkers("[执行摘要] secret")).toBe("");
    expect(stripSummaryMarkers("answer\n\n[子Agent工作总结] more\n\n[执行摘要] x")).toBe("answer");
    expect(stripSummaryMarkers("plain")).toBe("plain");
  });

  it("puts long tool results behind a toggle", async () => {
    const result = (n: number) => ({ kind: "tool_end" as const, toolId: "t", tool: "x", result: "r".repeat(n), status: "done" as const });
    render(
      <ThinkingChainView
        streaming={false}
        onSkip={() => {}}
        groups={[{ iteration: 1, entries: [result(119), result(120)], toolCalls: [], hasThinking: false, collapsed: false }]}
      />,
    );
    expect(screen.getByText("r".repeat(119))).toBeInTheDocument();
    expect(screen.queryByText("r".repeat(120))).toBeNull();
    await userEvent.click(screen.getByText("查看详情"));
    expect(screen.getByText("r".repeat(120))).toBeInTheDocument();
  });
});

describe("questions", () => {
  const options = [
    { id: "a", label: "Red" },
    { id: "b", label: "Green" },
  ];

  it("answers a single-choice question on the first click", async () => {
    const onAnswer = vi.fn();
    render(<AskUserCard prompt={{ question: "Colour?", options }} onAnswer={onAnswer} />);
    await userEvent.click(screen.getByText("Green"));
    expect(onAnswer).toHaveBeenCalledWith("b");
  });

  it("needs the submit button for several answers", async () => {
    const onAnswer = vi.fn();
    render(
      <AskUserCard
        prompt={{ question: "Colours?", options, questions: [{ id: "__single__", prompt: "Colours?", options, allow_multiple: true }] }}
        onAnswer={onAnswer}
      />,
    );
    await userEvent.click(screen.getByText("Red"));
    await userEvent.click(screen.getByText(/其他/));
    await userEvent.type(screen.getByPlaceholderText("输入你的回答..."), "blue");
    expect(onAnswer).not.toHaveBeenCalled();
    await userEvent.click(screen.getByText("提交回答"));
    expect(onAnswer).toHaveBeenCalledWith("a,OTHER:blue");
    expect(formatAskAnswer("a,OTHER:blue", { question: "Colours?", options })).toBe("Red, blue");
  });

  it("formats answers to several questions", () => {
    const prompt = {
      question: "Q",
      questions: [
        { id: "q1", prompt: "Colour", options },
        { id: "q2", prompt: "Size", options: [{ id: "s", label: "Small" }], allow_multiple: true },
      ],
    };
    expect(formatAskAnswer(JSON.stringify({ q1: "OTHER:pink", q2: ["s", "x"] }), prompt)).toBe("Colour: pink | Size: Small, x");
    expect(formatAskAnswer("b", { question: "Q", options })).toBe("Green");
    expect(formatAskAnswer("a,c", { question: "Q", options })).toBe("a,c");
  });
});

describe("security confirmation", () => {
  it("denies by itself after 60 s", () => {
    vi.useFakeTimers();
    try {
      const onDecide = vi.fn();
      render(
        <SecurityConfirmDialog
          request={{ tool: "shell", args: { command: "rm -rf /tmp/x" }, reason: "deletes", riskLevel: "HIGH", needsSandbox: false, toolId: "1" }}
          onDecide={onDecide}
        />,
      );
      expect(screen.getByText("rm -rf /tmp/x")).toBeInTheDocument();
      expect(screen.queryByText("沙箱执行")).toBeNull();
      for (let i = 0; i < 59; i++) act(() => void vi.advanceTimersByTime(1000));
      expect(onDecide).not.toHaveBeenCalled();
      act(() => void vi.advanceTimersByTime(1000));
      expect(onDecide).toHaveBeenCalledWith("deny");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("artefact addresses", () => {
  it("adds the access token to backend addresses outside the desktop shell, never to another host", async () => {
    const { artifactDownloadUrl } = await import("./artifactUrls");
    expect(artifactDownloadUrl({ artifact_type: "file", file_url: "/api/files/a b.pdf" }, "http://b", "t&k")).toBe(
      "http://b/api/files/a b.pdf?token=t%26k",
    );
    expect(artifactDownloadUrl({ artifact_type: "file", file_url: "http://b/y?z=1" }, "http://b", "t")).toBe("http://b/y?z=1&token=t");
    expect(artifactDownloadUrl({ artifact_type: "file", file_url: "https://x/y?z=1" }, "http://b", "t")).toBe("https://x/y?z=1");
    expect(artifactDownloadUrl({ artifact_type: "file", file_url: "/f" }, "http://b", null)).toBe("http://b/f");
  });
});
