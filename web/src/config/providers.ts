// The provider list the editor offers: the backend's (or the bridge's) list,
// completed from the built-in catalogue, local providers last.
import { apiFetch, invoke } from "../platform";
import { PROVIDER_CATALOG, type ProviderInfo } from "./providerCatalog";

const LOCAL_LAST = ["ollama", "lmstudio", "custom"];

/** A provider that needs no key; its slug stands in as the key. */
export function isLocalProvider(provider: Pick<ProviderInfo, "requires_api_key" | "is_local">): boolean {
  return provider.requires_api_key === false || provider.is_local === true;
}

export function localPlaceholderKey(provider: Pick<ProviderInfo, "slug">): string {
  return provider.slug || "local";
}

/** Remote providers in their order, then ollama, lmstudio and custom. */
export function orderProviders(list: readonly ProviderInfo[]): ProviderInfo[] {
  const rest = list.filter((p) => !LOCAL_LAST.includes(p.slug));
  const last = LOCAL_LAST.flatMap((slug) => list.filter((p) => p.slug === slug));
  return [...rest, ...last];
}

/** The received list with every catalogue row whose slug is missing appended; an empty list is the catalogue. */
export function mergeProviders(received: readonly ProviderInfo[]): ProviderInfo[] {
  if (received.length === 0) return orderProviders(PROVIDER_CATALOG);
  const slugs = new Set(received.map((p) => p.slug));
  return orderProviders([...received, ...PROVIDER_CATALOG.filter((p) => !slugs.has(p.slug))]);
}

function providerList(value: unknown): ProviderInfo[] {
  const list = Array.isArray(value) ? value : (value as { providers?: unknown })?.providers;
  return Array.isArray(list)
    ? list.filter((p): p is ProviderInfo => typeof p === "object" && p !== null && typeof p.slug === "string")
    : [];
}

export interface ProviderSource {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  venvDir: string;
}

/** The received providers; the catalogue when neither the backend nor the bridge answers. */
export async function fetchProviders(source: ProviderSource): Promise<ProviderInfo[]> {
  try {
    if (source.shouldUseHttpApi) {
      const response = await apiFetch(`${source.httpApiBase}/api/config/providers`, {
        signal: AbortSignal.timeout(5000),
      });
      return mergeProviders(providerList(await response.json()));
    }
    const text = await invoke<string>("zelmorvin_list_providers", { venvDir: source.venvDir });
    return mergeProviders(providerList(JSON.parse(text)));
  } catch {
    return orderProviders(PROVIDER_CATALOG);
  }
}
