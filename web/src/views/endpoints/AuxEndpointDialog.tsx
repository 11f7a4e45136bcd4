// The dialogs that add a prompt-compiler or a speech-to-text endpoint.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "../../ui/Dialog";
import type { EndpointListName } from "../../api/endpointFile";
import { suggestKeyEnv } from "../../config/endpointNaming";
import { modelEntry, type ModelEntry } from "../../config/modelPresets";
import { providerConsoleUrl, recommendedSttModels } from "../../config/providerLinks";
import { localPlaceholderKey } from "../../config/providers";
import { toastError, toastSuccess } from "../../platform";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { saveEndpoint } from "./endpointActions";
import { baseUrlProblem, cutName } from "./endpointForm";
import { BaseUrlBlock, Field, KeyField, DialogActions, ModelField, ConnectionTest, ProviderField } from "./dialogParts";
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

export type AuxKind = "compiler" | "stt";

interface KindTexts {
  list: EndpointListName;
  title: string;
  prefix: string;
  customKeyEnv: string;
  noModel: string;
  noBaseUrl: string;
  badScheme: string;
  noKey: string;
  fetching: string;
  saving: string;
  saved: (name: string) => string;
  record: { max_tokens: number; context_window: number; timeout: number };
}

const KINDS: Record<AuxKind, KindTexts> = {
  compiler: {
    list: "compiler_endpoints",
    title: "llm.addCompiler",
    prefix: "compiler",
    customKeyEnv: "CUSTOM_COMPILER_API_KEY",
    noModel: "请填写编译模型名称",
    noBaseUrl: "请填写编译端点的 Base URL",
    badScheme: "编译端点 Base URL 必须以 http:// 或 https:// 开头",
    noKey: "请填写编译端点的 API Key 值",
    fetching: "拉取编译端点模型列表...",
    saving: "写入编译端点...",
    saved: (name) => `编译端点 ${name} 已保存`,
    record: { max_tokens: 2048, context_window: 200_000, timeout: 30 },
  },
  stt: {
    list: "stt_endpoints",
    title: "llm.addStt",
    prefix: "stt",
    customKeyEnv: "CUSTOM_STT_API_KEY",
    noModel: "请填写 STT 模型名称",
    noBaseUrl: "请填写 STT 端点的 Base URL",
    badScheme: "STT 端点 Base URL 必须以 http:// 或 https:// 开头",
    noKey: "请填写 STT 端点的 API Key 值",
    fetching: "拉取 STT 端点模型列表...",
    saving: "保存 STT 端点...",
    saved: (name) => `STT 端点 ${name} 已保存`,
    record: { max_tokens: 0, context_window: 0, timeout: 60 },
  },
};

/** Stays mounted while closed: its fields keep their values until it is opened again. */
export function AuxEndpointDialog({
  kind,
  open,
  props,
  onClose,
}: {
  kind: AuxKind;
  open: boolean;
  props: LLMViewProps;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const texts = KINDS[kind];
  const [slug, setSlug] = useState("");
  const provider = props.providers.find((p) => p.slug === slug);
  const local = isLocal(provider);
  const [apiType, setApiType] = useState("openai");
  const [baseUrl, setBaseUrl] = useState("");
  const [expanded, setExpanded] = useState(false);
  const [codingPlan, setCodingPlan] = useState(false);
  const [keyEnv, setKeyEnv] = useState("");
  const [apiKey, setApiKey] = useState("");
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [model, setModel] = useState("");
  const [name, setName] = useState("");
  const recommended = kind === "stt" ? recommendedSttModels(slug) : [];
  // closed, it keeps what was typed while the editor stays; the editor going with it open tells it
  useUnsavedForm("LLMView", () => {
    const keyTyped = apiKey.trim() && !(provider && local && apiKey === localPlaceholderKey(provider));
    const modelTyped = model.trim() && model !== (recommended[0]?.id ?? "");
    const typed = keyTyped || modelTyped || name.trim();
    return open && typed ? t("llm.addLeftUnsaved", { name: name.trim() || model.trim() || slug }) : null;
  });

  const chooseProvider = (next: string) => {
    setSlug(next);
    setExpanded(false);
    setCodingPlan(false);
    const chosen = props.providers.find((p) => p.slug === next);
    if (!chosen || next === "custom") {
      setApiType("openai");
      setBaseUrl("");
      setKeyEnv(texts.customKeyEnv);
      setApiKey("");
      if (kind === "stt") {
        setModels([]);
        setModel("");
      }
      return;
    }
    setApiType(chosen.api_type || "openai");
    setBaseUrl(chosen.default_base_url);
    const lists = kind === "stt" ? [props.savedEndpoints, props.savedCompilerEndpoints, props.savedSttEndpoints] : [props.savedEndpoints, props.savedCompilerEndpoints];
    setKeyEnv(suggestKeyEnv(chosen, takenKeyEnvs(props.envDraft, ...lists)));
    setApiKey(isLocal(chosen) ? localPlaceholderKey(chosen) : "");
    if (kind === "stt") {
      const choices = recommendedSttModels(next);
      setModels(choices.map((choice) => modelEntry(choice.id)));
      setModel(choices[0]?.id ?? "");
    }
  };

  // the provider list may arrive after the dialog opened
  useEffect(() => {
    if (open && !slug && props.providers.length > 0) chooseProvider(props.providers[0].slug);
  }, [open, props.providers, slug]);

  const typedKey = apiKey.trim();
  const missing = useMemo(() => {
    const list: string[] = [];
    if (!model.trim()) list.push(t("status.model"));
    if (kind === "compiler" && !local && !keyEnv.trim()) list.push("Key Env Name");
    if (!local && !typedKey) list.push("API Key");
    if (!workspaceAvailable(props)) list.push(workspaceLabel(t));
    return list;
  }, [model, kind, local, keyEnv, typedKey, props, t]);

  const request = () => ({ apiType, baseUrl: baseUrl.trim(), providerSlug: slug || null, apiKey: keyFor(provider, apiKey) });

  const fetchModels = async () => {
    if (!local && !typedKey) {
      toastError(texts.noKey.replace("请填写", "请先填写"));
      return;
    }
    if (!baseUrl.trim()) {
      toastError(texts.noBaseUrl.replace("请填写", "请先填写"));
      return;
    }
    const list = await fetchDialogModels(props, t, request(), texts.fetching, provider?.name);
    if (list) setModels(list);
  };


  const save = async () => {
    const problem = !workspaceAvailable(props)
      ? NO_WORKSPACE
      : !model.trim()
        ? texts.noModel
        : (baseUrlProblem(baseUrl, texts.noBaseUrl, texts.badScheme) ?? (!local && !typedKey ? texts.noKey : null));
    if (problem) {
      toastError(problem);
      return;
    }
    const endpointName = cutName(name.trim() || `${texts.prefix}-${slug || "custom"}-${model.trim()}`);
    const record = {
      name: endpointName,
      provider: slug || "custom",
      api_type: apiType,
      base_url: baseUrl.trim(),
      model: model.trim(),
      ...texts.record,
      capabilities: ["text"],
    };
    const key = keyFor(provider, apiKey);
    const saved = await withLoading(texts.saving, t("llm.endpointNotSaved"), () =>
      saveEndpoint(storeContext(props), record, key || null, texts.list),
    );
    if (!saved) return;
    setModel("");
    setApiKey("");
    setName("");
    setBaseUrl("");
    if (kind === "stt") setModels([]);
    toastSuccess(texts.saved(endpointName));
    void props.loadSavedEndpoints();
    onClose();
  };

  const setCoding = (on: boolean) => {
    setCodingPlan(on);
    if (!provider) return;
    setBaseUrl(on ? (provider.coding_plan_base_url ?? "") : provider.default_base_url);
    setApiType(on ? provider.coding_plan_api_type || "anthropic" : provider.api_type || "openai");
  };

  if (!open) return null;
  return (
    <Dialog title={t(texts.title)} onClose={onClose}>
      <div className="flex flex-col gap-3" data-testid={`${kind}-endpoint-dialog`}>
        <ProviderField providers={props.providers} value={slug} onChange={chooseProvider} />
        {kind === "compiler" && provider?.coding_plan_base_url && (
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={codingPlan} onChange={(event) => setCoding(event.target.checked)} />
            <span>{t("llm.codingPlan")}</span>
          </label>
        )}
        <BaseUrlBlock
          provider={provider}
          slug={slug}
          value={baseUrl}
          onChange={setBaseUrl}
          expanded={expanded}
          setExpanded={setExpanded}
          defaultUrl={provider?.default_base_url ?? ""}
        />
        <Field label={t("llm.apiKeyEnv")}>
          <input
            className="login-input"
            aria-label={t("llm.apiKeyEnv")}
            placeholder="MY_API_KEY"
            value={keyEnv}
            onChange={(event) => setKeyEnv(event.target.value)}
          />
        </Field>
        <KeyField value={apiKey} onChange={setApiKey} local={local} consoleUrl={local ? null : providerConsoleUrl(slug)} />
        <ModelField
          models={models}
          value={model}
          onChange={setModel}
          onFetch={() => void fetchModels()}
          fetchDisabled={false}
        />
        {recommended.length > 0 && (
          <div className="flex flex-wrap gap-2">
            {recommended.map((choice) => (
              <button key={choice.id} type="button" className="btn-secondary text-xs" onClick={() => setModel(choice.id)}>
                {choice.id}
                {choice.note && <span className="text-muted-foreground">{` ${choice.note}`}</span>}
              </button>
            ))}
          </div>
        )}
        <Field label={`${t("llm.endpointName")} (${t("common.optional")})`}>
          <input
            className="login-input"
            aria-label={t("llm.endpointName")}
            placeholder={`${texts.prefix}-${slug || "custom"}-${model || "model"}`}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
        </Field>
        <ConnectionTest
          source={props}
          request={request}
          providerName={provider?.name}
          disabled={!baseUrl.trim() || (!local && !typedKey)}
        />
        <DialogActions onCancel={onClose} onSave={() => void save()} saveLabel={t("common.save")} missing={missing} />
      </div>
    </Dialog>
  );
}
