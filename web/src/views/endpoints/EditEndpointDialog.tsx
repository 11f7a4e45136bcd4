// The dialog that edits a main endpoint, its key in the .env and its pricing tiers.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Dialog } from "../../ui/Dialog";
import type { PricingTier, SavedEndpoint } from "../../api/endpointFile";
import type { ModelEntry } from "../../config/modelPresets";
import { localPlaceholderKey } from "../../config/providers";
import { IS_WEB, toastError, toastSuccess } from "../../platform";
import { useUnsavedForm } from "../../ui/useUnsavedForm";
import { saveEditedEndpoint } from "./endpointActions";
import { baseUrlProblem, cutName, editedRecord, priorityOf, tierNumber } from "./endpointForm";
import {
  advancedNumbers,
  advancedText,
  AdvancedFields,
  BaseUrlBlock,
  CapabilityChips,
  Field,
  FieldGroup,
  DialogActions,
  KeyField,
  ModelField,
  ConnectionTest,
  type AdvancedValues,
} from "./dialogParts";
import {
  fetchDialogModels,
  isLocal,
  NO_WORKSPACE,
  storeContext,
  withLoading,
  workspaceAvailable,
  type LLMViewProps,
} from "./editorContext";

export const EDIT_KEY_SHOWN = "__EDIT_EP_KEY";

const TIER_FIELDS: { key: keyof PricingTier; label: string; placeholder: string; step?: number }[] = [
  { key: "max_input", label: "最大输入 tokens", placeholder: "128000" },
  { key: "input_price", label: "输入价格/M", placeholder: "1.2", step: 0.01 },
  { key: "output_price", label: "输出价格/M", placeholder: "7.2", step: 0.01 },
];

export interface EditState {
  original: SavedEndpoint;
  name: string;
  baseUrl: string;
  apiKeyValue: string;
  modelId: string;
  caps: string[];
  advanced: AdvancedValues;
  tiers: PricingTier[];
}

/** The edit state of a row; the key is the draft's value of the row's variable. */
export function editStateOf(endpoint: SavedEndpoint, draft: Record<string, string>): EditState {
  return {
    original: endpoint,
    name: endpoint.name,
    baseUrl: endpoint.base_url,
    apiKeyValue: endpoint.api_key_env ? (draft[endpoint.api_key_env] ?? "") : "",
    modelId: endpoint.model,
    caps: endpoint.capabilities.length > 0 ? [...endpoint.capabilities] : ["text"],
    advanced: {
      apiType: endpoint.api_type || "openai",
      priority: String(priorityOf(endpoint.priority)),
      keyEnv: endpoint.api_key_env,
      ...advancedText({
        maxTokens: endpoint.max_tokens || 0,
        contextWindow: endpoint.context_window || 200_000,
        timeout: endpoint.timeout || 180,
        rpmLimit: endpoint.rpm_limit || 0,
      }),
    },
    tiers: (endpoint.pricing_tiers ?? []).map((tier) => ({
      max_input: tierNumber(tier.max_input),
      input_price: tierNumber(tier.input_price),
      output_price: tierNumber(tier.output_price),
    })),
  };
}

export function EditEndpointDialog({
  props,
  initial,
  onClose,
}: {
  props: LLMViewProps;
  initial: EditState;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [state, setState] = useState(initial);
  const [models, setModels] = useState<ModelEntry[]>([]);
  const [expanded, setExpanded] = useState(false);
  const patch = (change: Partial<EditState>) => setState((previous) => ({ ...previous, ...change }));
  // what was changed is told when the editor goes with the dialog open; a Cancel or the save settles it
  const form = useUnsavedForm("LLMView", () =>
    JSON.stringify(state) === JSON.stringify(initial) ? null : t("llm.editLeftUnsaved", { name: initial.original.name }),
  );
  const slug = state.original.provider;
  const provider = props.providers.find((p) => p.slug === slug);
  const local = isLocal(provider);
  const keyShown = !IS_WEB && !!props.secretShown[EDIT_KEY_SHOWN];

  const listingKey = () =>
    state.apiKeyValue.trim() ||
    (state.advanced.keyEnv ? (props.envDraft[state.advanced.keyEnv] ?? "").trim() : "") ||
    (provider && local ? localPlaceholderKey(provider) : "");
  const request = () => ({
    apiType: state.advanced.apiType,
    baseUrl: state.baseUrl.trim(),
    providerSlug: slug || null,
    apiKey: listingKey() || "local",
  });

  const fetchModels = async () => {
    if (!local && !listingKey()) {
      toastError("请先填写 API Key 值（或确保对应环境变量已有值）");
      return;
    }
    if (!state.baseUrl.trim()) {
      toastError("请先填写 Base URL");
      return;
    }
    const list = await fetchDialogModels(props, t, request(), t("llm.fetchingModels"), provider?.name);
    if (list) setModels(list);
  };


  const save = async () => {
    const newName = cutName(state.name.trim());
    const problem = !workspaceAvailable(props)
      ? NO_WORKSPACE
      : !newName
        ? "端点名称不能为空"
        : !state.modelId.trim()
          ? "模型不能为空"
          : baseUrlProblem(state.baseUrl, "请填写 Base URL", "Base URL 必须以 http:// 或 https:// 开头");
    const oldName = state.original.name;
    const renamedOnto = newName !== oldName && props.savedEndpoints.some((ep) => ep.name === newName);
    if (problem || renamedOnto) {
      toastError(problem ?? `端点名称 "${newName}" 已存在`);
      return;
    }
    const record = editedRecord(
      state.original,
      newName,
      {
        slug,
        apiType: state.advanced.apiType,
        baseUrl: state.baseUrl,
        model: state.modelId,
        priority: state.advanced.priority,
        caps: state.caps,
        ...advancedNumbers(state.advanced),
      },
      state.tiers,
    );
    const key = state.apiKeyValue.trim() || null;
    const saved = await withLoading("保存修改...", t("llm.endpointNotSaved"), () => saveEditedEndpoint(storeContext(props), oldName, record, key));
    if (!saved) return;
    toastSuccess("端点已更新");
    close();
    void props.loadSavedEndpoints();
  };

  const close = () => {
    form.done();
    props.setSecretShown((shown) => ({ ...shown, [EDIT_KEY_SHOWN]: false }));
    onClose();
  };

  const setTier = (index: number, change: Partial<PricingTier>) =>
    patch({ tiers: state.tiers.map((tier, i) => (i === index ? { ...tier, ...change } : tier)) });

  return (
    <Dialog title={t("llm.editEndpoint")} onClose={close}>
      <div className="flex flex-col gap-3" data-testid="edit-endpoint-dialog">
        <FieldGroup label={t("llm.provider")}>
          <span className="text-sm">{provider?.name || slug || "custom"}</span>
          <span className="text-xs text-muted-foreground">{t("llm.providerReadonly")}</span>
        </FieldGroup>
        <Field label={t("llm.endpointName")}>
          <input
            className="login-input"
            aria-label={t("llm.endpointName")}
            value={state.name}
            onChange={(event) => patch({ name: event.target.value })}
          />
        </Field>
        <BaseUrlBlock
          provider={provider}
          slug={slug}
          value={state.baseUrl}
          onChange={(baseUrl) => patch({ baseUrl })}
          expanded={expanded}
          setExpanded={setExpanded}
          defaultUrl={provider?.default_base_url ?? ""}
          placeholder="请输入"
        />
        <KeyField
          value={state.apiKeyValue}
          onChange={(apiKeyValue) => patch({ apiKeyValue })}
          local={local}
          consoleUrl={null}
          shown={keyShown}
          onToggleShown={
            IS_WEB ? undefined : () => props.setSecretShown((shown) => ({ ...shown, [EDIT_KEY_SHOWN]: !shown[EDIT_KEY_SHOWN] }))
          }
        />
        <ModelField
          models={models}
          value={state.modelId}
          onChange={(modelId) => patch({ modelId })}
          onFetch={() => void fetchModels()}
          fetchDisabled={false}
        />
        <FieldGroup label={t("llm.capabilities")}>
          <CapabilityChips value={state.caps} onChange={(caps) => patch({ caps })} />
        </FieldGroup>
        <AdvancedFields
          values={state.advanced}
          onChange={(change) => patch({ advanced: { ...state.advanced, ...change } })}
        />
        <div className="flex flex-col gap-2" data-testid="pricing">
          <span className="text-sm font-medium">{t("llm.pricingConfig")}</span>
          <span className="text-xs text-muted-foreground">{t("llm.pricingConfigHint")}</span>
          {state.tiers.map((tier, index) => (
            <div key={index} className="flex items-end gap-2">
              {TIER_FIELDS.map((field) => (
                <Field key={field.key} label={field.label}>
                  <input
                    className="login-input"
                    type="number"
                    step={field.step}
                    placeholder={field.placeholder}
                    value={tier[field.key]}
                    onChange={(event) => setTier(index, { [field.key]: tierNumber(event.target.value) })}
                  />
                </Field>
              ))}
              <button
                type="button"
                className="btn-secondary text-xs"
                aria-label={`${t("common.delete")} ${index + 1}`}
                onClick={() => patch({ tiers: state.tiers.filter((_, i) => i !== index) })}
              >
                ✕
              </button>
            </div>
          ))}
          <button
            type="button"
            className="btn-link text-left text-sm"
            onClick={() => patch({ tiers: [...state.tiers, { max_input: 0, input_price: 0, output_price: 0 }] })}
          >
            + 添加档位
          </button>
        </div>
        <ConnectionTest
          source={props}
          request={request}
          providerName={provider?.name}
          disabled={!state.baseUrl.trim() || (!local && !state.apiKeyValue.trim())}
        />
        <DialogActions onCancel={close} onSave={() => void save()} saveLabel={t("common.save")} />
      </div>
    </Dialog>
  );
}
