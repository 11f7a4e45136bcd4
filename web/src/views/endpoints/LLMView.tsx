// The endpoint editor: the main, prompt-compiler and speech-to-text endpoints of the
// current workspace, with their dialogs, order, switches and deletion.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { EndpointListName, SavedEndpoint } from "../../api/endpointFile";
import { toggleEndpointEnabled } from "../../config/endpointFileOps";
import { toastError, toastSuccess } from "../../platform";
import { actionErrorText } from "../../ui/actionError";
import { failureHintKey, ReadFailed } from "../../ui/ReadState";
import { AddEndpointDialog } from "./AddEndpointDialog";
import { AuxEndpointDialog, type AuxKind } from "./AuxEndpointDialog";
import { EditEndpointDialog, editStateOf, type EditState } from "./EditEndpointDialog";
import { makePrimary, removeEndpoint } from "./endpointActions";
import { storeContext, withLoading, workspaceAvailable, type LLMViewProps } from "./editorContext";
import "./endpoints.css";

export type { LLMViewProps } from "./editorContext";

const REMOTE_DRAFT = "__remote__";

const DELETE_TEXTS: Record<EndpointListName, { loading: string; done: (name: string) => string }> = {
  endpoints: { loading: "删除端点...", done: (name) => `已删除端点：${name}` },
  compiler_endpoints: { loading: "删除编译端点...", done: (name) => `编译端点 ${name} 已删除` },
  stt_endpoints: { loading: "删除 STT 端点...", done: (name) => `STT 端点 ${name} 已删除` },
};

const AUX_LISTS: { kind: AuxKind; list: EndpointListName; title: string; hint: string }[] = [
  { kind: "compiler", list: "compiler_endpoints", title: "llm.compiler", hint: "llm.compilerHint" },
  { kind: "stt", list: "stt_endpoints", title: "llm.stt", hint: "llm.sttHint" },
];

type Setter = (update: (list: SavedEndpoint[]) => SavedEndpoint[]) => void;

export interface LLMViewSetters {
  setSavedEndpoints?: Setter;
  setSavedCompilerEndpoints?: Setter;
  setSavedSttEndpoints?: Setter;
}

export function LLMView(props: LLMViewProps & LLMViewSetters) {
  const { t } = useTranslation();
  const [addOpen, setAddOpen] = useState(false);
  const [auxOpen, setAuxOpen] = useState<AuxKind | null>(null);
  const [editing, setEditing] = useState<EditState | null>(null);
  const { loadSavedEndpoints, currentWorkspaceId, dataMode, serviceRunning } = props;

  useEffect(() => {
    void loadSavedEndpoints();
  }, [loadSavedEndpoints, currentWorkspaceId, dataMode, serviceRunning]);

  const files = storeContext(props).files;
  const available = workspaceAvailable(props);

  const openDialog = (open: () => void) => {
    if (props.endpointsFailure) return;
    if (props.providers.length === 0) void props.doLoadProviders().catch(() => undefined);
    open();
  };

  // the dialog shows the endpoint's key as the .env holds it: never an empty one for a .env that could not be read
  const openEdit = async (endpoint: SavedEndpoint) => {
    const owner = props.dataMode === "remote" ? REMOTE_DRAFT : props.currentWorkspaceId;
    let draft = props.envDraft;
    if (owner) {
      try {
        draft = await props.ensureEnvLoaded(owner);
      } catch (error) {
        toastError(t("load.failed"), { description: t(failureHintKey(error)) });
        return;
      }
    }
    setEditing(editStateOf(endpoint, draft));
  };

  const pageSetter = (list: EndpointListName): Setter | undefined =>
    list === "endpoints"
      ? props.setSavedEndpoints
      : list === "compiler_endpoints"
        ? props.setSavedCompilerEndpoints
        : props.setSavedSttEndpoints;

  const remove = (name: string, list: EndpointListName) => {
    if (!available) return;
    props.askConfirm(`${t("common.confirmDeleteMsg")} "${name}"?`, () => {
      void withLoading(DELETE_TEXTS[list].loading, t("llm.endpointNotDeleted"), async () => {
        await removeEndpoint(storeContext(props), name, list);
        pageSetter(list)?.((rows) => rows.filter((row) => row.name !== name));
        toastSuccess(DELETE_TEXTS[list].done(name));
        await loadSavedEndpoints();
      });
    });
  };

  const setPrimary = (name: string) => {
    if (!available) return;
    void withLoading("保存排序...", t("llm.orderNotSaved"), async () => {
      await makePrimary(
        files,
        props.savedEndpoints.map((ep) => ep.name),
        name,
      );
      toastSuccess("已保存端点顺序（priority 已更新）");
      await loadSavedEndpoints();
    });
  };

  const toggle = (name: string, list: EndpointListName) => {
    if (!available) return;
    void toggleEndpointEnabled(files, name, list)
      .then(() => loadSavedEndpoints())
      .catch((error: unknown) => toastError(t("load.notDone", { what: t("llm.endpointNotSwitched"), detail: actionErrorText(error, t) })));
  };

  const failure = props.endpointsFailure ? (
    <ReadFailed error={props.endpointsFailure.error} onRetry={() => void loadSavedEndpoints()} />
  ) : null;

  const keySet = (ep: SavedEndpoint) => !!ep.api_key_env && !!(props.envDraft[ep.api_key_env] ?? "").trim();

  return (
    <div className="flex flex-col gap-3" data-testid="llm-view">
      <section className="card flex flex-col gap-2" data-testid="main-endpoints">
        <CardHead
          title={t("llm.title")}
          hint={t("llm.subtitle")}
          canAdd={!failure}
          onAdd={() => openDialog(() => setAddOpen(true))}
        />
        {failure ? (
          failure
        ) : props.savedEndpoints.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("llm.noEndpoints")}</p>
        ) : (
          <table className="w-full text-sm">
            <thead>
              <tr>
                <th className="text-left">{t("status.endpoint")}</th>
                <th className="text-left">{t("status.model")}</th>
                <th>Key</th>
                <th>Priority</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {props.savedEndpoints.map((ep, index) => (
                <tr key={ep.name} data-testid={`endpoint-row-${ep.name}`} style={ep.enabled ? undefined : { opacity: 0.45 }}>
                  <td>
                    {ep.name}
                    {index === 0 && ep.enabled && <span className="ep-badge">{t("llm.primary")}</span>}
                    {!ep.enabled && <span className="ep-badge">{t("llm.disabled")}</span>}
                  </td>
                  <td>{ep.model}</td>
                  <td className="text-center">{keySet(ep) ? "✓" : "✗"}</td>
                  <td className="text-center">{ep.priority}</td>
                  <td className="flex justify-end gap-1">
                    {index > 0 && (
                      <LinkButton onClick={() => setPrimary(ep.name)}>{t("llm.setPrimary")}</LinkButton>
                    )}
                    <LinkButton onClick={() => toggle(ep.name, "endpoints")}>{ep.enabled ? t("llm.disable") : t("llm.enable")}</LinkButton>
                    <LinkButton onClick={() => void openEdit(ep)}>{t("llm.edit")}</LinkButton>
                    <LinkButton onClick={() => remove(ep.name, "endpoints")}>{t("common.delete")}</LinkButton>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      {AUX_LISTS.map((aux) => (
        <AuxList
          key={aux.list}
          title={t(aux.title)}
          hint={t(aux.hint)}
          rows={aux.list === "compiler_endpoints" ? props.savedCompilerEndpoints : props.savedSttEndpoints}
          list={aux.list}
          failure={failure}
          onAdd={() => openDialog(() => setAuxOpen(aux.kind))}
          onToggle={toggle}
          onRemove={remove}
        />
      ))}
      {addOpen && <AddEndpointDialog props={props} onClose={() => setAddOpen(false)} />}
      {editing && <EditEndpointDialog props={props} initial={editing} onClose={() => setEditing(null)} />}
      <AuxEndpointDialog kind="compiler" open={auxOpen === "compiler"} props={props} onClose={() => setAuxOpen(null)} />
      <AuxEndpointDialog kind="stt" open={auxOpen === "stt"} props={props} onClose={() => setAuxOpen(null)} />
    </div>
  );
}

/** A list's heading; endpoints are added only beside lists that were read. */
function CardHead({ title, hint, canAdd, onAdd }: { title: string; hint: string; canAdd: boolean; onAdd: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-start justify-between gap-2">
      <div>
        <h2 className="text-lg font-semibold">{title}</h2>
        <p className="text-sm text-muted-foreground">{hint}</p>
      </div>
      <button type="button" className="btn-primary" aria-label={`${title} ${t("llm.addEndpoint")}`} disabled={!canAdd} onClick={onAdd}>
        {`+ ${t("llm.addEndpoint")}`}
      </button>
    </div>
  );
}

interface AuxListProps {
  title: string;
  hint: string;
  rows: SavedEndpoint[];
  list: EndpointListName;
  /** The lists' read failure with its Retry, shown in place of an empty note. */
  failure: ReactNode;
  onAdd: () => void;
  onToggle: (name: string, list: EndpointListName) => void;
  onRemove: (name: string, list: EndpointListName) => void;
}

function AuxList({ title, hint, rows, list, failure, onAdd, onToggle, onRemove }: AuxListProps) {
  const { t } = useTranslation();
  return (
    <section className="card flex flex-col gap-2" data-testid={list}>
      <CardHead title={title} hint={hint} canAdd={!failure} onAdd={onAdd} />
      {failure ? (
        failure
      ) : rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("llm.noEndpoints")}</p>
      ) : (
        <table className="w-full text-sm">
          <tbody>
            {rows.map((ep) => (
              <tr key={ep.name} style={ep.enabled ? undefined : { opacity: 0.45 }}>
                <td>
                  {ep.name}
                  {!ep.enabled && <span className="ep-badge">{t("llm.disabled")}</span>}
                </td>
                <td>{ep.model}</td>
                <td className="flex justify-end gap-1">
                  <LinkButton onClick={() => onToggle(ep.name, list)}>{ep.enabled ? t("llm.disable") : t("llm.enable")}</LinkButton>
                  <LinkButton onClick={() => onRemove(ep.name, list)}>{t("common.delete")}</LinkButton>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function LinkButton({ onClick, children }: { onClick: () => void; children: React.ReactNode }) {
  return (
    <button type="button" className="btn-link text-xs" onClick={onClick}>
      {children}
    </button>
  );
}
