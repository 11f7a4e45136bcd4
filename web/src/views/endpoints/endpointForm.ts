// Field rules of the endpoint dialogs and the records they save.
import type { PricingTier, SavedEndpoint } from "../../api/endpointFile";
import { extraParamsFor, isHttpBaseUrl, normalizeCapabilities } from "../../config/endpointRecord";
import type { NewRecord } from "./endpointActions";

const MAX_NAME = 64;
export const DEFAULT_CONTEXT_WINDOW = 200_000;
export const DEFAULT_TIMEOUT = 180;
const CONTEXT_WARN_BELOW = 60_000;

/** The context window as the field shows it: thousands, rounded; empty for 0. */
export function contextWindowField(value: number): string {
  return value ? String(Math.round(value / 1000)) : "";
}

export function contextWindowFromField(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) && n > 0 ? Math.round(n * 1000) : 0;
}

export function contextWindowWarning(value: number): boolean {
  return value > 0 && value < CONTEXT_WARN_BELOW;
}

/** An integer of at least `min`; `fallback` for unreadable input. */
export function intField(text: string, min: number, fallback: number): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? Math.max(min, n) : fallback;
}

/** The integer part of a positive number, else 1. */
export function priorityOf(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.trunc(n) : 1;
}

export function nextPriority(endpoints: readonly SavedEndpoint[]): number {
  return endpoints.length === 0 ? 1 : Math.max(...endpoints.map((ep) => ep.priority)) + 1;
}

export function cutName(name: string): string {
  return name.slice(0, MAX_NAME);
}

/** The first failed check's message, or null. */
export function baseUrlProblem(baseUrl: string, emptyText: string, schemeText: string): string | null {
  if (!baseUrl.trim()) return emptyText;
  if (!isHttpBaseUrl(baseUrl)) return schemeText;
  return null;
}

export interface MainForm {
  slug: string;
  apiType: string;
  baseUrl: string;
  model: string;
  priority: unknown;
  maxTokens: number;
  contextWindow: number;
  timeout: number;
  rpmLimit: number;
  caps: readonly string[];
}

/** The main endpoint record both the add and the edit dialog save. */
export function mainRecord(name: string, form: MainForm): NewRecord {
  const provider = form.slug || "custom";
  const capabilities = normalizeCapabilities(form.caps);
  const record: NewRecord = {
    name,
    provider,
    api_type: form.apiType,
    base_url: form.baseUrl.trim(),
    model: form.model.trim(),
    priority: priorityOf(form.priority),
    max_tokens: form.maxTokens || 0,
    context_window: form.contextWindow || DEFAULT_CONTEXT_WINDOW,
    timeout: form.timeout || DEFAULT_TIMEOUT,
    rpm_limit: form.rpmLimit || 0,
    capabilities,
  };
  const extra = extraParamsFor(provider, capabilities);
  if (extra) record.extra_params = extra;
  return record;
}

/** Tiers with a price; none left means the record carries no tiers. */
export function pricedTiers(tiers: readonly PricingTier[]): PricingTier[] | undefined {
  const kept = tiers.filter((tier) => tier.input_price > 0 || tier.output_price > 0);
  return kept.length > 0 ? kept : undefined;
}

/**
 * The record of an edited endpoint. Fields the dialog cleared (tiers, the thinking
 * switch) are carried as undefined so a merge with the stored entry drops them; the
 * endpoint keeps its key variable and stays disabled when it was.
 */
export function editedRecord(original: SavedEndpoint, name: string, form: MainForm, tiers: readonly PricingTier[]): NewRecord {
  const record = mainRecord(name, form);
  const extra: Record<string, unknown> = { ...(original.extra_params ?? {}) };
  delete extra.enable_thinking;
  Object.assign(extra, record.extra_params ?? {});
  record.extra_params = Object.keys(extra).length > 0 ? extra : undefined;
  record.pricing_tiers = pricedTiers(tiers);
  record.api_key_env = original.api_key_env;
  if (!original.enabled) record.enabled = false;
  return record;
}

export function tierNumber(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}
