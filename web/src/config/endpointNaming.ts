// Names the page makes for endpoints and for the .env variables holding their keys.

const MAX_ENDPOINT_NAME = 64;

/** "my-llm" -> "MY_LLM_API_KEY". */
export function keyEnvForSlug(slug: string): string {
  return `${slug.toUpperCase().replace(/[^A-Z0-9_]/g, "_")}_API_KEY`;
}

function firstFree(name: string, taken: ReadonlySet<string>, last: () => string): string {
  if (!taken.has(name)) return name;
  for (let n = 2; n <= 99; n++) {
    const candidate = `${name}_${n}`;
    if (!taken.has(candidate)) return candidate;
  }
  return `${name}_${last()}`;
}

/** What a dialog proposes as the key variable of a provider, free among `taken`. */
export function suggestKeyEnv(
  provider: { slug: string; api_key_env_suggestion?: string | null },
  taken: ReadonlySet<string>,
): string {
  const base = provider.api_key_env_suggestion || keyEnvForSlug(provider.slug);
  return firstFree(base, taken, () => String(Date.now()));
}

function randomBase36(length: number): string {
  let text = "";
  while (text.length < length) text += Math.random().toString(36).slice(2);
  return text.slice(0, length);
}

/** Where the direct upsert stores a new key: "<PROVIDER>_API_KEY", free among the variables in use. */
export function storageKeyEnv(provider: string, taken: ReadonlySet<string>): string {
  const base = `${(provider || "custom").toUpperCase().replace(/-/g, "_")}_API_KEY`;
  return firstFree(base, taken, () => randomBase36(6));
}

/** "<slug>-<model with / and \ runs as ->", at most 64 characters. */
export function defaultEndpointName(slug: string, model: string): string {
  const prefix = slug || "provider";
  const name = model ? `${prefix}-${model.replace(/[/\\]+/g, "-")}` : `${prefix}-primary`;
  return name.slice(0, MAX_ENDPOINT_NAME);
}
