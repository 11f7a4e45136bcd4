import { afterEach, describe, expect, it } from "vitest";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { serveDuringTests } from "../test/serveDuringTests";
import { PROVIDER_CATALOG, type ProviderInfo } from "./providerCatalog";
import { isLocalProvider, mergeProviders } from "./providers";

const LOCAL = "http://127.0.0.1:18900";
const backendProvider = (slug: string, name = slug.toUpperCase()): ProviderInfo => ({
  ...PROVIDER_CATALOG.find((p) => p.slug === "openai")!,
  slug,
  name,
});

let providersAnswer: () => Response = () => HttpResponse.json({ providers: [] });
serveDuringTests(http.get(`${LOCAL}/api/config/providers`, () => providersAnswer()));

let desktop: CommandShell | null = null;
afterEach(() => {
  removeCommands();
});

describe("provider list", () => {
  it("has the 31 catalogue rows with unique slugs, local ones without a key", () => {
    expect(PROVIDER_CATALOG).toHaveLength(31);
    expect(new Set(PROVIDER_CATALOG.map((p) => p.slug)).size).toBe(31);
    expect(PROVIDER_CATALOG.filter(isLocalProvider).map((p) => p.slug)).toEqual(["ollama", "lmstudio"]);
    expect(PROVIDER_CATALOG.filter((p) => !p.supports_model_list).map((p) => p.slug)).toEqual(["minimax-cn", "minimax-int"]);
  });

  it("completes a received list by slug and puts the local providers last", () => {
    const received = [backendProvider("custom"), backendProvider("lmstudio"), backendProvider("openai", "OpenAI (backend)")];
    const merged = mergeProviders(received);
    expect(merged.filter((p) => p.slug === "openai")).toEqual([received[2]]);
    expect(merged).toHaveLength(31);
    expect(merged.slice(-3).map((p) => p.slug)).toEqual(["ollama", "lmstudio", "custom"]);
    expect(merged[0].slug).toBe("openai");
    expect(merged[1].slug).toBe("anthropic");
    expect(mergeProviders([]).map((p) => p.slug)).toEqual(PROVIDER_CATALOG.map((p) => p.slug));
  });

  it("asks the backend while it runs, else the bridge, and falls back to the catalogue", async () => {
    desktop = installCommands({
      zelmorvin_list_providers: () => JSON.stringify([backendProvider("my-llm")]),
    });
    const { fetchProviders } = await import("./providers");
    providersAnswer = () => HttpResponse.json([backendProvider("from-http")]);
    const viaHttp = await fetchProviders({ shouldUseHttpApi: true, httpApiBase: LOCAL, venvDir: "/r/venv" });
    expect(viaHttp[0].slug).toBe("from-http");
    const viaBridge = await fetchProviders({ shouldUseHttpApi: false, httpApiBase: LOCAL, venvDir: "/r/venv" });
    expect(viaBridge[0].slug).toBe("my-llm");
    expect(desktop.calls("zelmorvin_list_providers")[0].payload).toEqual({ venvDir: "/r/venv" });
    providersAnswer = () => new HttpResponse("x", { status: 500 });
    const fallback = await fetchProviders({ shouldUseHttpApi: true, httpApiBase: LOCAL, venvDir: "" });
    expect(fallback.map((p) => p.slug)).toEqual(PROVIDER_CATALOG.map((p) => p.slug));
  });
});
