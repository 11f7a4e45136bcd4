// The dialog that adds a main endpoint: provider, key, model and the values derived
// from them until the user edits them.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "../../ui/Dialog";
import { defaultEndpointName, suggestKeyEnv } from "../../config/endpointNaming";
import { listingPreset, presetModels, type ModelEntry } from "../../config/modelPresets";
import { providerConsoleUrl } from "../../config/providerLinks";
import { localPlaceholderKey } from "../../config/providers";
import { toastError, toastSuccess } from "../../platform";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { saveEndpoint } from "./endpointActions";
import { baseUrlProblem, cutName, mainRecord, nextPriority } from "./endpointForm";
import {
  advancedNumbers,
  advancedText,
  AdvancedFields,
  BaseUrlBlock,
  CapabilityChips,
  Field,
  FieldGroup,
  KeyField,
  DialogActions,
  ModelField,
  ProviderField,
  ConnectionTest,
  type AdvancedValues,
} from "./dialogParts";
import {
  fetchDialogModels,
  isLocal,
  keyFor,
  NO_WORKSPACE,
  storeContext,
  takenKeyEnvs,
  withLoading,
  workspaceAvailable,
  workspaceLabel,
  type LLMViewProps,
} from "./editorContext";

function initialSlug(props: LLMViewProps): string {
  return props.providers.some((p) => p.slug === "openai") ? "openai" : (props.providers[0]?.slug ?? "");
}

export function AddEndpointDialog({ props, onClose }: { props: LLMViewProps; onClose: () => void }) {
  const { t } = useTranslation();
  const [slug, setSlug] = useState(() => initialSlug(props));
  const provider = props.providers.find((p) => p.slug === slug);
  const local = isLocal(provider);
  const [codingPlan, setCodingPlan] = useState(false);
  const [baseUrl, setBaseUrl] = useState("");
  const [baseUrlEdited, setBaseUrlEdited] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [apiKey, setApiKey] = useState("");
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [model, setModel] = useState("");
  const [name, setName] = useState("");
  const [nameEdited, setNameEdited] = useState(false);
  const [caps, setCaps] = useState<string[]>([]);
  const [capsEdited, setCapsEdited] = useState(false);
  const [keyEnvEdited, setKeyEnvEdited] = useState(false);
  const [advanced, setAdvanced] = useState<AdvancedValues>(() => ({
    apiType: "openai",
    priority: "1",
    keyEnv: "",
    ...advancedText({ maxTokens: 0, contextWindow: 200_000, timeout: 180, rpmLimit: 0 }),
  }));
  const patchAdvanced = (patch: Partial<AdvancedValues>) => setAdvanced((previous) => ({ ...previous, ...patch }));

  // the provider list arrives after the dialog opened
  useEffect(() => {
    if (!slug && props.providers.length > 0) setSlug(initialSlug(props));
  }, [props, slug]);

  const coding = codingPlan && !!provider?.coding_plan_base_url;
  const defaultUrl = coding ? (provider?.coding_plan_base_url ?? "") : (provider?.default_base_url ?? "");

  // protocol, address and limits follow the provider and the Coding Plan switch
  useEffect(() => {
    if (!provider) return;
    patchAdvanced(
      coding
        ? {
            apiType: provider.coding_plan_api_type || "anthropic",
            ...advancedText({ maxTokens: provider.default_max_tokens || 8192, contextWindow: 200_000, timeout: 180, rpmLimit: 0 }),
          }
        : {
            apiType: provider.api_type || "openai",
            ...advancedText({
              maxTokens: provider.default_max_tokens || 0,
              contextWindow: provider.default_context_window || 200_000,
              timeout: 180,
              rpmLimit: 0,
            }),
          },
    );
    const preset = listingPreset(provider.slug, defaultUrl);
    if (preset) setModels(presetModels(preset));
  }, [provider, coding, defaultUrl]);

  useEffect(() => {
    if (!baseUrlEdited) setBaseUrl(defaultUrl);
  }, [defaultUrl, baseUrlEdited]);

  useEffect(() => {
    if (provider && !keyEnvEdited) {
      patchAdvanced({ keyEnv: suggestKeyEnv(provider, takenKeyEnvs(props.envDraft, props.savedEndpoints)) });
    }
  }, [provider, keyEnvEdited, props.envDraft, props.savedEndpoints]);

  useEffect(() => {
    if (!nameEdited) setName(defaultEndpointName(slug, model));
  }, [slug, model, nameEdited]);

  useEffect(() => {
    if (provider && local && !apiKey) setApiKey(localPlaceholderKey(provider));
  }, [provider, local, apiKey]);

  useEffect(() => {
    if (capsEdited) return;
    const entry = models.find((m) => m.id === model);
    const marked = entry ? Object.entries(entry.capabilities).filter(([, on]) => on).map(([cap]) => cap) : [];
    setCaps(marked.length > 0 ? marked : ["text"]);
  }, [models, model, capsEdited]);

  useEffect(() => {
    patchAdvanced({ priority: String(nextPriority(props.savedEndpoints)) });
  }, [props.savedEndpoints]);

  const chooseProvider = (next: string) => {
    setSlug(next);
    setKeyEnvEdited(false);
    setNameEdited(false);
    setBaseUrlEdited(false);
    setCodingPlan(false);
    // a local provider's placeholder is no key for the next provider
    if (provider && local && apiKey === localPlaceholderKey(provider)) setApiKey("");
  };

  const typedKey = apiKey.trim();
  // what was typed is told when the editor goes with the dialog open; a Cancel or the save settles it
  const form = useUnsavedForm("LLMView", () => {
    const typed = (!local && typedKey) || model.trim() || nameEdited || baseUrlEdited;
    return typed ? t("llm.addLeftUnsaved", { name: name.trim() || model.trim() || slug }) : null;
  });
  const close = () => {
    form.done();
    onClose();
  };
  const missing = useMemo(() => {
    const list: string[] = [];
    if (!baseUrl.trim()) list.push("Base URL");
    if (!local && !typedKey) list.push("API Key");
    if (!model.trim()) list.push(t("status.model"));
    if (!workspaceAvailable(props)) list.push(workspaceLabel(t));
    return list;
  }, [baseUrl, local, typedKey, model, props, t]);

  const request = () => ({ apiType: advanced.apiType, baseUrl: baseUrl.trim(), providerSlug: slug || null, apiKey: keyFor(provider, apiKey) });

  const fetchModels = async () => {
    setModels([]);
    setModel("");
    const list = await fetchDialogModels(props, t, request(), t("llm.fetchingModels"), provider?.name);
    setCapsEdited(false);
    if (list) setModels(list);
  };


  const save = async () => {
    const problem = !workspaceAvailable(props)
      ? NO_WORKSPACE
      : !model.trim()
        ? "请先选择模型"
        : (baseUrlProblem(baseUrl, "请填写 Base URL", "Base URL 必须以 http:// 或 https:// 开头") ??
          (!local && !typedKey ? "请填写 API Key 值（会写入工作区 .env）" : null));
    if (problem) {
      toastError(problem);
      return;
    }
    const record = mainRecord(cutName(name.trim() || `${slug}-${model}`), {
      slug,
      apiType: advanced.apiType,
      baseUrl,
      model,
      priority: advanced.priority,
      caps,
      ...advancedNumbers(advanced),
    });
    const key = keyFor(provider, apiKey);
    const saved = await withLoading(t("llm.savingEndpoint"), t("llm.endpointNotSaved"), () =>
      saveEndpoint(storeContext(props), record, key || null, "endpoints"),
    );
    if (!saved) return;
    toastSuccess("端点已保存（同时已写入 API Key 到 .env）。你可以继续添加备份端点。");
    void props.loadSavedEndpoints();
    close();
  };

  return (
    <Dialog title={t("llm.addEndpoint")} onClose={close}>
      <div className="flex flex-col gap-3" data-testid="add-endpoint-dialog">
        <ProviderField providers={props.providers} value={slug} onChange={chooseProvider} />
        {provider?.coding_plan_base_url && (
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={codingPlan}
              onChange={(event) => {
                setCodingPlan(event.target.checked);
                setBaseUrlEdited(false);
              }}
            />
            <span>{t("llm.codingPlan")}</span>
            <span className="text-xs text-muted-foreground">{t("llm.codingPlanHint")}</span>
          </label>
        )}
        <BaseUrlBlock
          provider={provider}
          slug={slug}
          value={baseUrl}
          onChange={(url) => {
            setBaseUrl(url);
            setBaseUrlEdited(true);
          }}
          expanded={expanded}
          setExpanded={setExpanded}
          defaultUrl={defaultUrl}
        />
        <KeyField value={apiKey} onChange={setApiKey} local={local} consoleUrl={local ? null : providerConsoleUrl(slug)} />
        <ModelField
          models={models}
          value={model}
          onChange={setModel}
          onFetch={() => void fetchModels()}
          fetchDisabled={(!local && !typedKey) || !baseUrl.trim()}
        />
        <Field label={t("llm.endpointName")}>
          <input
            className="login-input"
            aria-label={t("llm.endpointName")}
            placeholder="dashscope-qwen3-max"
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setNameEdited(true);
            }}
          />
        </Field>
        <FieldGroup label={t("llm.capabilities")}>
          <CapabilityChips
            value={caps}
            onChange={(next) => {
              setCaps(next);
              setCapsEdited(true);
            }}
          />
        </FieldGroup>
        <AdvancedFields
          values={advanced}
          onChange={(patch) => {
            if (patch.keyEnv !== undefined) setKeyEnvEdited(true);
            patchAdvanced(patch);
          }}
        />
        <ConnectionTest
          source={props}
          request={request}
          providerName={provider?.name}
          disabled={!baseUrl.trim() || (!local && !typedKey)}
        />
        <DialogActions onCancel={close} onSave={() => void save()} saveLabel={t("llm.addEndpoint")} missing={missing} />
      </div>
    </Dialog>
  );
}
