import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { initI18n } from "../../i18n";
import { Sidebar, type SidebarProps } from "./Sidebar";

initI18n("zh");

function props(overrides: Partial<SidebarProps> = {}): SidebarProps {
  return {
    view: "chat",
    step: "llm",
    collapsed: false,
    narrow: false,
    mobileOpen: false,
    onToggleCollapse: vi.fn(),
    onExpand: vi.fn(),
    onSelectView: vi.fn(),
    onSelectStep: vi.fn(),
    disabledViews: [],
    multiAgentEnabled: false,
    onToggleMultiAgent: vi.fn(),
    storeVisible: false,
    desktopVersion: "1.27.5",
    backendVersion: null,
    serviceRunning: false,
    onOpenBugReport: vi.fn(),
    ...overrides,
  };
}

const item = (name: string) => screen.queryByRole("button", { name });

describe("sidebar", () => {
  it("hides disabled messaging, skills and MCP, and dims disabled memory, scheduler and token statistics", () => {
    render(<Sidebar {...props({ view: "memory", disabledViews: ["im", "skills", "mcp", "memory", "token_stats"] })} />);
    expect(item("消息")).toBeNull();
    expect(item("技能")).toBeNull();
    expect(item("MCP")).toBeNull();
    // the group of the shown view opens by itself
    expect(item("记忆")).toHaveStyle({ opacity: "0.4" });
    expect(item("计划")).not.toHaveStyle({ opacity: "0.4" });
    fireEvent.click(screen.getByRole("button", { name: "监控" }));
    expect(item("Token")).toHaveStyle({ opacity: "0.4" });
  });

  it("shows the multi-agent and store groups only while they are on, and the switch reports changes", () => {
    const onToggleMultiAgent = vi.fn();
    const { rerender } = render(<Sidebar {...props({ onToggleMultiAgent })} />);
    expect(screen.queryByRole("button", { name: "市场" })).toBeNull();
    expect(screen.queryAllByRole("button", { name: "Agents" })).toHaveLength(0);
    fireEvent.click(screen.getByRole("switch"));
    expect(onToggleMultiAgent).toHaveBeenCalledWith(true);
    rerender(<Sidebar {...props({ multiAgentEnabled: true, storeVisible: true })} />);
    expect(screen.getByRole("button", { name: "市场" })).toBeInTheDocument();
    expect(screen.getByText("已开启：可使用协作、编排与 Agent 管理")).toBeInTheDocument();
  });

  it("lists the configuration steps with the identity entry after the agent step", () => {
    const onSelectStep = vi.fn();
    const onSelectView = vi.fn();
    render(<Sidebar {...props({ onSelectStep, onSelectView })} />);
    fireEvent.click(screen.getByRole("button", { name: "配置" }));
    const labels = screen.getAllByRole("button").map((button) => button.textContent);
    const start = labels.indexOf("LLM 端点");
    expect(labels.slice(start, start + 6)).toEqual(["LLM 端点", "IM 通道", "工具与技能", "灵魂与意志", "身份配置", "高级配置"]);
    fireEvent.click(screen.getByRole("button", { name: "工具与技能" }));
    expect(onSelectStep).toHaveBeenCalledWith("tools");
    fireEvent.click(screen.getByRole("button", { name: "身份配置" }));
    expect(onSelectView).toHaveBeenCalledWith("identity");
  });

  it("expands a collapsed sidebar when its configuration section is clicked", () => {
    const onExpand = vi.fn();
    render(<Sidebar {...props({ collapsed: true, onExpand })} />);
    fireEvent.click(screen.getByRole("button", { name: "配置" }));
    expect(onExpand).toHaveBeenCalled();
  });

  it("shows the versions and the feedback link only while the service runs", () => {
    const { rerender } = render(<Sidebar {...props()} />);
    expect(screen.getByText("Web v1.27.5")).toBeInTheDocument(); // the browser build in this test
    expect(screen.queryByText("Backend: -")).toBeNull();
    expect(screen.queryByRole("button", { name: "反馈" })).toBeNull();
    rerender(<Sidebar {...props({ serviceRunning: true })} />);
    expect(screen.getByText("Backend: -")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "反馈" })).toBeInTheDocument();
    rerender(<Sidebar {...props({ serviceRunning: true, backendVersion: "1.27.4" })} />);
    expect(screen.getByText("Backend v1.27.4")).toBeInTheDocument();
  });
});
