import { describe, expect, it } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { buildResources, changeLanguage, detectLanguage, initI18n, menuLanguage } from "./index";

const packFiles = import.meta.glob<Record<string, unknown>>("./locales/*/*.json", { eager: true, import: "default" });

function keysOf(tree: unknown, prefix = ""): string[] {
  if (typeof tree !== "object" || tree === null) return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => keysOf(value, prefix ? `${prefix}.${key}` : key));
}

describe("language choice", () => {
  it.each([
    [["zh-CN", "en"], "zh"],
    [["zh-TW"], "zh"],
    [["en-GB", "zh-CN"], "en"],
    [["fr-FR", "zh-CN"], "fr-FR"],
    [[], "zh"],
  ])("preferred %j gives %s", (preferred, expected) => {
    expect(detectLanguage(preferred)).toBe(expected);
  });
});

describe("language packs", () => {
  it("have the same keys in zh and en", () => {
    const resources = buildResources(packFiles);
    expect(Object.keys(resources).sort()).toEqual(["en", "zh"]);
    expect(keysOf(resources.en.translation).sort()).toEqual(keysOf(resources.zh.translation).sort());
  });

  it("show Chinese for a French system while the menu marks English, and switch at once", async () => {
    const i18n = initI18n("fr");
    function Title() {
      const { t } = useTranslation();
      return (
        <>
          <span data-testid="text">{t("topbar.switchWorkspaceDone", { id: "<w1>" })}</span>
          <span data-testid="default">{t("server.nowhere", "只在界面里的默认文本")}</span>
          <span data-testid="missing">{t("nowhere.at.all")}</span>
        </>
      );
    }
    render(<Title />);
    expect(screen.getByTestId("text")).toHaveTextContent("已切换当前工作区：<w1>");
    expect(menuLanguage(i18n.language)).toBe("en");
    expect(screen.getByTestId("default")).toHaveTextContent("只在界面里的默认文本");
    expect(screen.getByTestId("missing")).toHaveTextContent("nowhere.at.all");

    await act(() => changeLanguage("en"));
    expect(screen.getByTestId("text")).toHaveTextContent("Switched workspace: <w1>");
    expect(screen.getByTestId("default")).toHaveTextContent("只在界面里的默认文本");
    await act(() => changeLanguage("zh"));
    expect(menuLanguage(i18n.language)).toBe("zh");
  });
});
