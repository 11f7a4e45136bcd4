// Pieces the endpoint dialogs share: capability chips, the key and model fields,
// the base-URL block, the advanced numbers, the test line and the missing-fields line.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FieldGroup as SharedFieldGroup } from "../../ui/FieldGroup";
import { CAPABILITIES } from "../../api/endpointFile";
import type { ModelEntry } from "../../config/modelPresets";
import type { ProviderInfo } from "../../config/providerCatalog";
import { copyText, openExternalUrl, toastError, toastSuccess } from "../../platform";
import { contextWindowField, contextWindowFromField, contextWindowWarning, intField } from "./endpointForm";
import { SearchSelect } from "./SearchSelect";
import type { ModelListRequest } from "../../config/modelListing";
import { doTestConnection, type TestResult, type TestSource } from "./testConnection";

const CAP_KEYS: Record<string, string> = {
  text: "llm.capText",
  thinking: "llm.capThinking",
  vision: "llm.capVision",
  video: "llm.capVideo",
  tools: "llm.capTools",
};

/** Providers whose base URL is always asked for. */
export const URL_FIRST_PROVIDERS = ["custom", "ollama", "lmstudio"];
export const API_TYPES = ["openai", "openai_responses", "anthropic"];
const EXAMPLE_BASE_URL = "https://api.example.com/v1";

/** One labelled control: the label wraps that control alone, so a click on it only reaches it. */
export function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="dialog-field">
      <span className="text-sm font-medium">{label}</span>
      {children}
    </label>
  );
}

/** A heading over several controls, each of which carries its own name; a click on it changes nothing. */
export function FieldGroup({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <SharedFieldGroup heading={label} namesGroup={false} className="dialog-field" headingClassName="text-sm font-medium">
      {children}
    </SharedFieldGroup>
  );
}

/** The searchable provider choice that opens every add dialog. */
export function ProviderField({
  providers,
  value,
  onChange,
}: {
  providers: ProviderInfo[];
  value: string;
  onChange: (slug: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <FieldGroup label={t("llm.provider")}>
      <SearchSelect
        ariaLabel={t("llm.provider")}
        options={providers.map((p) => ({ value: p.slug, label: p.name || p.slug }))}
        value={value}
        onChange={onChange}
        disabled={providers.length === 0}
        placeholder={providers.length === 0 ? t("common.loading") : t("llm.searchProvider")}
        closeOnBlur
      />
    </FieldGroup>
  );
}

export function CapabilityChips({ value, onChange }: { value: readonly string[]; onChange: (caps: string[]) => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label={t("llm.capabilities")}>
      {CAPABILITIES.map((cap) => {
        const on = value.includes(cap);
        return (
          <button
            key={cap}
            type="button"
            aria-pressed={on}
            className={on ? "btn-primary text-xs" : "btn-secondary text-xs"}
            onClick={() => {
              const next = on ? value.filter((c) => c !== cap) : [...value, cap];
              // at least one capability stays on
              onChange(next.length > 0 ? next : ["text"]);
            }}
          >
            {t(CAP_KEYS[cap])}
          </button>
        );
      })}
    </div>
  );
}

/** The test button and its result line; the result stays until the dialog closes. */
export function ConnectionTest({
  source,
  request,
  providerName,
  disabled,
}: {
  source: TestSource;
  request: () => ModelListRequest;
  providerName?: string;
  disabled: boolean;
}) {
  const { t } = useTranslation();
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<TestResult | null>(null);
  const run = async () => {
    setTesting(true);
    try {
      setResult(await doTestConnection(source, request(), t, providerName));
    } finally {
      setTesting(false);
    }
  };
  return (
    <div className="flex items-center gap-2">
      <button type="button" className="btn-secondary" disabled={disabled || testing} onClick={() => void run()}>
        {testing ? t("llm.testTesting") : t("llm.testConnection")}
      </button>
      {result &&
        (result.ok ? (
          <p className="text-sm text-success" data-testid="test-result">
            {`${t("llm.testSuccess")} · ${result.latencyMs}ms · ${t("llm.testModelCount", { count: result.modelCount })}`}
          </p>
        ) : (
          <p className="text-sm text-destructive" data-testid="test-result">
            {`${t("llm.testFailed")}：${result.error} (${result.latencyMs}ms)`}
          </p>
        ))}
    </div>
  );
}

/**
 * Cancel and save, with the missing fields under them (the save waits until none is missing): a
 * hint in muted text, not an error, since nothing was attempted yet.
 */
export function DialogActions({
  onCancel,
  onSave,
  saveLabel,
  missing = [],
}: {
  onCancel: () => void;
  onSave: () => void;
  saveLabel: string;
  missing?: readonly string[];
}) {
  const { t } = useTranslation();
  return (
    <>
      <div className="dialog-actions">
        <button type="button" className="btn-secondary" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="button" className="btn-primary" disabled={missing.length > 0} onClick={onSave}>
          {saveLabel}
        </button>
      </div>
      {missing.length > 0 && (
        <p className="text-xs text-muted-foreground" data-testid="missing-fields">
          {`${t("common.missingFields")}: ${missing.join(", ")}`}
        </p>
      )}
    </>
  );
}

export function ConsoleLink({ url }: { url: string }) {
  const { t } = useTranslation();
  const open = async () => {
    try {
      await openExternalUrl(url);
    } catch {
      if (await copyText(url)) toastSuccess(`链接已复制到剪贴板：${url}`);
      else toastError(`无法打开链接，请手动访问：${url}`);
    }
  };
  return (
    <button type="button" className="btn-link text-xs" onClick={() => void open()}>
      {t("llm.getApiKey")}
    </button>
  );
}

export interface KeyFieldProps {
  value: string;
  onChange: (value: string) => void;
  local: boolean;
  consoleUrl: string | null;
  /** Show/hide button (desktop shell only); undefined hides the button. */
  shown?: boolean;
  onToggleShown?: () => void;
}

export function KeyField(props: KeyFieldProps) {
  const { t } = useTranslation();
  return (
    <div className="dialog-field">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">API Key</span>
        {props.local ? (
          <span className="text-xs text-muted-foreground">{t("llm.localNoKey")}</span>
        ) : (
          props.consoleUrl && <ConsoleLink url={props.consoleUrl} />
        )}
      </div>
      <div className="flex gap-1">
        <input
          className="login-input flex-1"
          aria-label="API Key"
          type={props.shown ? "text" : "password"}
          autoComplete="off"
          placeholder={props.local ? t("llm.localKeyPlaceholder") : t("llm.apiKeyPlaceholder")}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
        />
        {props.onToggleShown && (
          <button type="button" className="btn-secondary text-xs" onClick={props.onToggleShown}>
            {props.shown ? t("llm.hideSecret") : t("llm.showSecret")}
          </button>
        )}
      </div>
      {props.local && <span className="text-xs text-muted-foreground">{t("llm.localHint")}</span>}
    </div>
  );
}

export interface ModelFieldProps {
  models: readonly ModelEntry[];
  value: string;
  onChange: (model: string) => void;
  onFetch: () => void;
  fetchDisabled: boolean;
  placeholder?: string;
}

export function ModelField(props: ModelFieldProps) {
  const { t } = useTranslation();
  return (
    <div className="dialog-field">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">{t("llm.selectModel")}</span>
        <span className="flex items-center gap-2 text-xs">
          {props.models.length > 0 && (
            <span className="text-muted-foreground">{t("llm.modelHintFetched", { count: props.models.length })}</span>
          )}
          <button type="button" className="btn-link text-xs" disabled={props.fetchDisabled} onClick={props.onFetch}>
            {t("llm.modelHintFetch")}
          </button>
        </span>
      </div>
      <SearchSelect
        ariaLabel={t("llm.selectModel")}
        options={props.models.map((m) => ({ value: m.id, label: m.id }))}
        value={props.value}
        onChange={props.onChange}
        freeText
        clearLabel="清空"
        placeholder={props.placeholder ?? t("llm.modelPlaceholder")}
      />
    </div>
  );
}

export interface BaseUrlBlockProps {
  provider: ProviderInfo | undefined;
  slug: string;
  value: string;
  onChange: (url: string) => void;
  expanded: boolean;
  setExpanded: (expanded: boolean) => void;
  defaultUrl: string;
  placeholder?: string;
}

/** The provider's API address line with its toggle, and the base-URL field when shown. */
export function BaseUrlBlock(props: BaseUrlBlockProps) {
  const { t } = useTranslation();
  const alwaysShown = URL_FIRST_PROVIDERS.includes(props.slug);
  const placeholder = props.placeholder ?? (props.provider?.default_base_url || EXAMPLE_BASE_URL);
  return (
    <>
      {!alwaysShown && (
        <div className="flex items-center gap-2 text-xs text-muted-foreground">
          <span>{`API 地址：${props.value || props.defaultUrl || "—"}`}</span>
          <button type="button" className="btn-link text-xs" onClick={() => props.setExpanded(!props.expanded)}>
            {props.expanded ? t("llm.baseUrlCollapse") : t("llm.baseUrlToggle")}
          </button>
        </div>
      )}
      {(alwaysShown || props.expanded) && (
        <Field label={t("llm.baseUrl")}>
          <input
            className="login-input"
            aria-label={t("llm.baseUrl")}
            placeholder={placeholder}
            value={props.value}
            onChange={(event) => props.onChange(event.target.value)}
          />
          <span className="text-xs text-muted-foreground">{t("llm.baseUrlHint")}</span>
        </Field>
      )}
    </>
  );
}

/** The advanced fields as typed; read with `advancedNumbers`. */
export interface AdvancedValues {
  apiType: string;
  priority: string;
  keyEnv: string;
  maxTokens: string;
  /** In thousands of tokens. */
  contextWindow: string;
  timeout: string;
  rpmLimit: string;
}

export function advancedText(numbers: { maxTokens: number; contextWindow: number; timeout: number; rpmLimit: number }) {
  return {
    maxTokens: String(numbers.maxTokens),
    contextWindow: contextWindowField(numbers.contextWindow),
    timeout: String(numbers.timeout),
    rpmLimit: String(numbers.rpmLimit),
  };
}

export function advancedNumbers(values: AdvancedValues) {
  return {
    maxTokens: intField(values.maxTokens, 0, 0),
    contextWindow: contextWindowFromField(values.contextWindow),
    timeout: intField(values.timeout, 10, 180),
    rpmLimit: intField(values.rpmLimit, 0, 0),
  };
}

const NUMBER_FIELDS: { key: "maxTokens" | "contextWindow" | "timeout" | "rpmLimit"; label: string; hint: string; min: number }[] = [
  { key: "maxTokens", label: "llm.advMaxTokens", hint: "llm.advMaxTokensHint", min: 0 },
  { key: "contextWindow", label: "llm.advContextWindow", hint: "llm.advContextWindowHint", min: 0 },
  { key: "timeout", label: "llm.advTimeout", hint: "llm.advTimeoutHint", min: 10 },
  { key: "rpmLimit", label: "llm.advRpmLimit", hint: "llm.advRpmLimitHint", min: 0 },
];

export function AdvancedFields({
  values,
  onChange,
}: {
  values: AdvancedValues;
  onChange: (patch: Partial<AdvancedValues>) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const contextWindow = contextWindowFromField(values.contextWindow);
  return (
    <div className="flex flex-col gap-2">
      <button type="button" className="btn-link text-left text-sm" aria-expanded={open} onClick={() => setOpen(!open)}>
        {t("llm.advancedParams")}
      </button>
      {open && (
        <div className="grid grid-cols-2 gap-2">
          <Field label={t("llm.advApiType")}>
            <select
              className="login-input"
              aria-label={t("llm.advApiType")}
              value={values.apiType}
              onChange={(event) => onChange({ apiType: event.target.value })}
            >
              {API_TYPES.map((type) => (
                <option key={type} value={type}>
                  {type}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t("llm.advPriority")}>
            <input
              className="login-input"
              aria-label={t("llm.advPriority")}
              value={values.priority}
              onChange={(event) => onChange({ priority: event.target.value })}
            />
          </Field>
          <Field label={t("llm.advKeyEnv")}>
            <input
              className="login-input"
              aria-label={t("llm.advKeyEnv")}
              value={values.keyEnv}
              onChange={(event) => onChange({ keyEnv: event.target.value })}
            />
          </Field>
          {NUMBER_FIELDS.map((field) => (
            <Field key={field.key} label={t(field.label)}>
              <input
                className="login-input"
                aria-label={t(field.label)}
                type="number"
                min={field.min}
                value={values[field.key]}
                onChange={(event) => onChange({ [field.key]: event.target.value })}
              />
              <span className="text-xs text-muted-foreground">{t(field.hint)}</span>
              {field.key === "contextWindow" && contextWindowWarning(contextWindow) && (
                <span className="text-xs text-warning" data-testid="context-warning">
                  {t("llm.advContextWindowWarn")}
                </span>
              )}
            </Field>
          ))}
        </div>
      )}
    </div>
  );
}
