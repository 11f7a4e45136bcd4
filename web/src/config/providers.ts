// The provider list the editor offers: the backend's (or the bridge's) list,
// completed from the built-in catalogue, local providers last.
import { z } from "zod";
import { decodeAnswer, getJson, invokeDecoded, parseJsonText } from "../api/decode";
import { answerList, maybe, textField } from "../api/shapes";
import { PROVIDER_CATALOG, type ProviderInfo } from "./providerCatalog";

const LOCAL_LAST = ["ollama", "lmstudio", "custom"];
const LIST_PROVIDERS = "zelmorvin_list_providers";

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

const providerShape = z.object({
  slug: z.string().min(1),
  name: textField(),
  api_type: textField(),
  default_base_url: textField(),
  coding_plan_base_url: maybe.text,
  coding_plan_api_type: maybe.text,
  api_key_env_suggestion: textField(),
  supports_model_list: z.boolean().catch(false),
  supports_capability_api: z.boolean().catch(false),
  registry_class: textField(),
  default_context_window: maybe.number,
  default_max_tokens: maybe.number,
  requires_api_key: maybe.flag,
  is_local: maybe.flag,
  note: maybe.text,
}) satisfies z.ZodType<ProviderInfo>;
const providerRows = answerList(providerShape);

/** The providers of an answer: a list, or {providers: list}. */
const providersAnswer = z.union([providerRows, z.object({ providers: providerRows })]).transform((answer) =>
  Array.isArray(answer) ? answer : answer.providers,
);

export interface ProviderSource {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  venvDir: string;
}

/** The received providers; the catalogue when neither the backend nor the bridge answers. */
export async function fetchProviders(source: ProviderSource): Promise<ProviderInfo[]> {
  try {
    if (source.shouldUseHttpApi) {
      return mergeProviders(await getJson(`${source.httpApiBase}/api/config/providers`, providersAnswer, 5000));
    }
    const text = await invokeDecoded("zelmorvin_list_providers", { venvDir: source.venvDir }, z.string());
    return mergeProviders(decodeAnswer(LIST_PROVIDERS, providersAnswer, parseJsonText(LIST_PROVIDERS, text)));
  } catch {
    return orderProviders(PROVIDER_CATALOG);
  }
}
