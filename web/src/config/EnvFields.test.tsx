import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { useState } from "react";
import { initI18n } from "../i18n";
import type { EnvMap } from "../api/envText";
import { BoolField, Section, SectionToggle, SelectField, TextField } from "./EnvFields";
import { ExtensionsPanel } from "../views/advanced/ExtensionsPanel";

// real requests and waits; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

initI18n("zh");

function Harness({ initial, onDraft }: { initial: EnvMap; onDraft: (draft: EnvMap) => void }) {
  const [envDraft, setDraft] = useState(initial);
  const setEnvDraft = (updater: EnvMap | ((d: EnvMap) => EnvMap)) =>
    setDraft((previous) => {
      const next = typeof updater === "function" ? updater(previous) : updater;
      onDraft(next);
      return next;
    });
  const bind = { envDraft, setEnvDraft };
  return (
    <>
      <BoolField k="MCP_ENABLED" label="MCP" {...bind} />
      <BoolField k="DESKTOP_ENABLED" label="Desktop" defaultOn {...bind} />
      <SelectField
        k="LOG_LEVEL"
        label="Log level"
        options={[
          { value: "INFO", label: "Info" },
          { value: "DEBUG", label: "Debug" },
        ]}
        {...bind}
      />
      <TextField k="AGENT_NAME" label="Name" placeholder="Morvin" {...bind} />
    </>
  );
}

describe("environment fields", () => {
  it("read TRUE in capitals as on, show the first option for an unknown value without writing it", async () => {
    const onDraft = vi.fn();
    render(<Harness initial={{ MCP_ENABLED: "TRUE", LOG_LEVEL: "verbose" }} onDraft={onDraft} />);
    expect(document.getElementById("field-bool-MCP_ENABLED")).toHaveTextContent("ON");
    expect(document.getElementById("field-bool-DESKTOP_ENABLED")).toHaveTextContent("ON");
    expect(screen.getByRole("combobox")).toHaveValue("INFO");
    expect(onDraft).not.toHaveBeenCalled();

    await userEvent.click(document.getElementById("field-bool-MCP_ENABLED")!);
    expect(onDraft).toHaveBeenLastCalledWith(expect.objectContaining({ MCP_ENABLED: "false" }));
    await userEvent.selectOptions(screen.getByRole("combobox"), "DEBUG");
    expect(onDraft).toHaveBeenLastCalledWith(expect.objectContaining({ LOG_LEVEL: "DEBUG" }));
    await userEvent.type(screen.getByPlaceholderText("Morvin"), " x");
    expect(onDraft).toHaveBeenLastCalledWith(expect.objectContaining({ AGENT_NAME: " x" }));
  });

  it("open a section by its header but not by its switch", async () => {
    const toggle = vi.fn();
    render(
      <Section title="Skills" toggle={<SectionToggle on onLabel="已启用" offLabel="已停用" onToggle={toggle} />}>
        <p>body</p>
      </Section>,
    );
    await userEvent.click(screen.getByRole("switch", { name: "已启用" }));
    expect(toggle).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("body")).toBeNull();
    await userEvent.click(screen.getByText("Skills"));
    expect(screen.getByText("body")).toBeInTheDocument();
  });
});

describe("extensions panel", () => {
  const BASE = "http://127.0.0.1:18900";
  let answer: () => Response = () => HttpResponse.json({});
  let requests = 0;
  const server = setupServer(
    http.get(`${BASE}/api/config/extensions`, () => {
      requests++;
      return answer();
    }),
  );
  beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
  afterAll(() => server.close());

  it("lists the detected tools with their commands", async () => {
    answer = () =>
      HttpResponse.json({
        extensions: [
          {
            id: "opencli",
            name: "OpenCLI",
            category: "Web",
            installed: true,
            path: "/usr/bin/opencli",
            description: "Browser tool",
            description_zh: "浏览器工具",
            install_cmd: "npm i -g opencli",
            upgrade_cmd: "npm up -g opencli",
            homepage: "https://example.com/opencli",
            author: "A",
            license: "MIT",
          },
        ],
      });
    render(<ExtensionsPanel shouldUseHttpApi httpApiBase={BASE} />);
    expect(screen.getByText("检测中...")).toBeInTheDocument();
    await screen.findByText("浏览器工具");
    expect(screen.getByText("✓ 已安装")).toBeInTheDocument();
    expect(screen.getByText("/usr/bin/opencli")).toBeInTheDocument();
    expect(screen.getByText("npm up -g opencli")).toBeInTheDocument();
    expect(screen.queryByText(/配置:/)).toBeNull();
    expect(screen.getByText(/帮我安装 opencli/)).toBeInTheDocument();
  });

  it("shows a failed detection, and asks nothing without a usable backend", async () => {
    answer = () => new HttpResponse("x", { status: 500 });
    const { unmount } = render(<ExtensionsPanel shouldUseHttpApi httpApiBase={BASE} />);
    await screen.findByText("检测失败");
    unmount();
    requests = 0;
    render(<ExtensionsPanel shouldUseHttpApi={false} httpApiBase={BASE} />);
    expect(screen.getByText("检测中...")).toBeInTheDocument();
    expect(requests).toBe(0);
  });
});
