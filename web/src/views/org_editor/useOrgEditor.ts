// State and operations of the organisation editor: list, loaded record, canvas, saving and the file exchange.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Connection, EdgeChangeset, NodeChangeset } from "@xyflow/react";
import { useTranslation } from "react-i18next";
import { downloadBlob, errorText, IS_DESKTOP, logger, reasonInAnswer, saveFileDialog, writeTextFile } from "../../platform";
import { requestErrorText } from "../../ui/actionError";
import { AnswerOrder } from "../../ui/answerOrder";
import { useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { orgApi, type AgentProfileEntry, type OrgApi, type McpServerEntry, type OrgTemplate, type SkillEntry } from "./orgApi";
import {
  autoLayoutOrg,
  buildSaveBody,
  exportFileName,
  freePosition,
  hasOverlappingNodes,
  isRunningStatus,
  newEdge,
  newNode,
  newNodeId,
  toCanvasEdge,
  toCanvasNode,
  type OrgCanvasEdge,
  type OrgCanvasNode,
  type OrgEdge,
  type OrgListEntry,
  type OrgNode,
  type OrgRecord,
  type OrgSaveBody,
} from "./orgModel";

const TAG = "OrgEditor";
const AUTOSAVE_DELAY_MS = 300;

export interface OrgEditorInputs {
  apiBaseUrl: string;
  active: boolean;
  toast: (kind: "ok" | "error", text: string) => void;
  askConfirm: (message: string, onConfirm: () => void) => void;
}

export function useOrgEditor({ apiBaseUrl, active, toast, askConfirm }: OrgEditorInputs) {
  const { t } = useTranslation();
  /** A failed request said in the user's words: what failed, then why. */
  const failed = (key: string, error: unknown) => toast("error", `${t(key)}: ${requestErrorText(error, t)}`);
  const api = useMemo(() => orgApi(apiBaseUrl), [apiBaseUrl]);
  // the lists load each time the view becomes visible
  const orgs = useRead<OrgListEntry[]>(useMemo(() => (active ? api.list : null), [active, api]), TAG);
  const templates = useRead<OrgTemplate[]>(useMemo(() => (active ? api.templates : null), [active, api]), TAG);
  const servers = useRead<McpServerEntry[]>(useMemo(() => (active ? api.servers : null), [active, api]), TAG);
  const skills = useRead<SkillEntry[]>(useMemo(() => (active ? api.skills : null), [active, api]), TAG);
  const profiles = useRead<AgentProfileEntry[]>(useMemo(() => (active ? api.profiles : null), [active, api]), TAG);
  const [org, setOrg] = useState<OrgRecord | null>(null);
  // the organisation whose record could not be read, with why
  const [loadFailure, setLoadFailure] = useState<{ id: string; error: unknown } | null>(null);
  const [nodes, setNodes] = useState<OrgCanvasNode[]>([]);
  const [edges, setEdges] = useState<OrgCanvasEdge[]>([]);
  const [selectedNodeId, setSelectedNodeId] = useState<string | null>(null);
  const [selectedEdgeId, setSelectedEdgeId] = useState<string | null>(null);
  // live mode is on whenever the editor opens
  const [live, setLive] = useState(true);
  const [saving, setSaving] = useState(false);
  const [copied, setCopied] = useState<OrgCanvasNode | null>(null);

  // the text of the last body saved (or loaded): an edit is what differs from it
  const lastSaved = useRef<string | null>(null);
  // the server the open organisation was read from: its saves and actions go there and nowhere else
  const origin = useRef<OrgApi>(api);
  // opens in flight: the answer of an organisation opened later wins, whichever lands first;
  // leaving the view aborts the ones still out
  const opens = useRef(new AnswerOrder());
  useEffect(() => () => opens.current.dropAll(), []);
  const autosaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef({ org, nodes, edges });
  latest.current = { org, nodes, edges };

  /** The open organisation's edits not yet saved: the body a save sends, and its text. */
  const unsaved = (): { org: OrgRecord; body: OrgSaveBody; text: string } | null => {
    const { org: current, nodes: canvasNodes, edges: canvasEdges } = latest.current;
    if (!current) return null;
    const body = buildSaveBody(current, canvasNodes, canvasEdges);
    const text = JSON.stringify(body);
    return text === lastSaved.current ? null : { org: current, body, text };
  };

  const reloadList = orgs.reload;

  const leftUnsaved = (name: string) => t("orgEditor.leftUnsaved", { name });

  // Leaving the editor (a switch of server or workspace, another view) saves its edits to the
  // server the organisation was read from, as the autosave would have.
  const leaving = useSaveOnLeave(
    TAG,
    () => {
      const pending = unsaved();
      if (!pending) return [];
      const at = origin.current;
      return [{ text: pending.text, save: () => at.save(pending.org.id, pending.body), notSaved: leftUnsaved(pending.org.name) }];
    },
    () => clearTimeout(autosaveTimer.current),
  );

  /**
   * Saves the open organisation's edits; resolves whether nothing is left unsaved. A failure is
   * told when the save was the user's own, or when it stood between the user and another
   * organisation (`toldFailure`), so an edit is never dropped without a word.
   */
  const save = useCallback(
    async (explicit: boolean, toldFailure = explicit): Promise<boolean> => {
      const pending = unsaved();
      if (!pending) return true;
      const { org: current, body, text } = pending;
      setSaving(true);
      try {
        await leaving.track(text, () => origin.current.save(current.id, body));
        lastSaved.current = text;
        if (explicit) toast("ok", "保存成功");
        void reloadList();
        return true;
      } catch (error) {
        logger.error(TAG, `save failed: ${errorText(error)}`);
        if (leaving.gone()) leaving.tellNotSaved(leftUnsaved(current.name), error);
        else if (explicit) failed("orgEditor.saveFailed", error);
        else if (toldFailure) toast("error", `${leftUnsaved(current.name)}: ${requestErrorText(error, t)}`);
        return false;
      } finally {
        setSaving(false);
      }
    },
    [reloadList, toast],
  );

  const scheduleAutosave = useCallback(() => {
    clearTimeout(autosaveTimer.current);
    autosaveTimer.current = setTimeout(() => void save(false), AUTOSAVE_DELAY_MS);
  }, [save]);

  const clearSelection = () => {
    setSelectedNodeId(null);
    setSelectedEdgeId(null);
  };

  const loadOrg = useCallback(
    async (id: string) => {
      const ticket = opens.current.begin();
      let record: OrgRecord;
      try {
        record = await api.get(id, ticket.signal);
      } catch (error) {
        if (!ticket.land()) return;
        logger.error(TAG, `load failed: ${errorText(error)}`);
        setLoadFailure({ id, error });
        // the failure stands alone: no other organisation's editor beside it
        clearTimeout(autosaveTimer.current);
        lastSaved.current = null;
        setOrg(null);
        setNodes([]);
        setEdges([]);
        clearSelection();
        return;
      } finally {
        ticket.end();
      }
      if (!ticket.land()) return;
      setLoadFailure(null);
      origin.current = api;
      let canvasNodes = (record.nodes ?? []).map(toCanvasNode);
      const canvasEdges = (record.edges ?? []).map(toCanvasEdge);
      if (hasOverlappingNodes(canvasNodes)) canvasNodes = autoLayoutOrg(canvasNodes, canvasEdges);
      // The loaded body, layout included, is the baseline: a layout applied on load is not a change.
      // Taken here, not in an effect, so a Save clicked before effects run still sees it.
      lastSaved.current = JSON.stringify(buildSaveBody(record, canvasNodes, canvasEdges));
      setOrg(record);
      setNodes(canvasNodes);
      setEdges(canvasEdges);
      clearSelection();
      if (isRunningStatus(record.status)) setLive(true);
    },
    [api],
  );

  const selectOrg = useCallback(
    async (id: string) => {
      // switching away saves the current organisation now: a delayed save would read the next one;
      // one that fails keeps it open, its edit shown, and says so
      if (latest.current.org && latest.current.org.id !== id) {
        clearTimeout(autosaveTimer.current);
        if (!(await save(false, true))) return;
      }
      await loadOrg(id);
    },
    [loadOrg, save],
  );

  const patchOrg = (patch: Partial<OrgRecord>) => setOrg((current) => (current ? { ...current, ...patch } : current));

  const patchNode = (id: string, patch: Partial<OrgNode>) =>
    setNodes((list) => list.map((node) => (node.id === id ? { ...node, data: { ...node.data, ...patch } } : node)));

  const patchEdge = (id: string, patch: Partial<OrgEdge>) =>
    setEdges((list) =>
      list.map((edge) =>
        edge.id === id
          ? toCanvasEdge({ ...(edge.data as OrgEdge), ...patch, id: edge.id, source: edge.source, target: edge.target })
          : edge,
      ),
    );

  const canvas = {
    onNodesChange: (changes: NodeChangeset<OrgCanvasNode>) => setNodes((list) => changes.applyTo(list)),
    onEdgesChange: (changes: EdgeChangeset<OrgCanvasEdge>) => setEdges((list) => changes.applyTo(list)),
    onConnect: (connection: Connection) => {
      if (!connection.source || !connection.target) return;
      setEdges((list) =>
        list.some(
          (edge) =>
            edge.source === connection.source &&
            edge.target === connection.target &&
            (edge.sourceHandle ?? null) === (connection.sourceHandle ?? null) &&
            (edge.targetHandle ?? null) === (connection.targetHandle ?? null),
        )
          ? list
          : [...list, toCanvasEdge(newEdge(connection.source, connection.target))],
      );
    },
    onNodeClick: (id: string) => {
      if ((selectedNodeId && selectedNodeId !== id) || selectedEdgeId) scheduleAutosave();
      setSelectedNodeId(id);
      setSelectedEdgeId(null);
    },
    onEdgeClick: (id: string) => {
      if (selectedNodeId || selectedEdgeId) scheduleAutosave();
      setSelectedEdgeId(id);
      setSelectedNodeId(null);
    },
    onPaneClick: () => {
      clearSelection();
      scheduleAutosave();
    },
    onMenuSelectNode: (id: string) => {
      setSelectedNodeId(id);
      setSelectedEdgeId(null);
    },
    onMenuSelectEdge: (id: string) => {
      setSelectedEdgeId(id);
      setSelectedNodeId(null);
    },
    onLayout: () => setNodes((list) => autoLayoutOrg(list, latest.current.edges)),
    onDeleteNode: (id: string) => {
      setNodes((list) => list.filter((node) => node.id !== id));
      setEdges((list) => list.filter((edge) => edge.source !== id && edge.target !== id));
      if (selectedNodeId === id) setSelectedNodeId(null);
    },
    onCopyNode: (id: string) => {
      const node = latest.current.nodes.find((entry) => entry.id === id);
      if (node) setCopied(structuredClone(node));
    },
    onPaste: () => {
      if (!copied) return;
      const from = copied.position ?? { x: 200, y: 200 };
      setNodes((list) => {
        const position = freePosition(list, { x: from.x + 60, y: from.y + 60 });
        const data = { ...structuredClone(copied.data), id: newNodeId(list), position };
        return [...list, toCanvasNode({ ...data, role_title: `${copied.data.role_title || "节点"} (副本)` })];
      });
    },
    onAddNodeFromMenu: () => {
      const list = latest.current.nodes;
      const maxX = Math.max(0, ...list.map((node) => node.position.x));
      const maxY = Math.max(0, ...list.map((node) => node.position.y));
      const position = freePosition(list, { x: maxX + 40 + Math.random() * 60, y: maxY + 40 + Math.random() * 60 });
      const node = newNode("新节点", "", { id: newNodeId(list), timeout_s: 0, position });
      setNodes([...list, toCanvasNode(node)]);
      setSelectedNodeId(node.id);
      setSelectedEdgeId(null);
    },
    onReverseEdge: (id: string) =>
      setEdges((list) =>
        list.map((edge) =>
          edge.id === id
            ? toCanvasEdge({ ...(edge.data as OrgEdge), id: edge.id, source: edge.target, target: edge.source })
            : edge,
        ),
      ),
    onDeleteEdge: (id: string) => {
      setEdges((list) => list.filter((edge) => edge.id !== id));
      if (selectedEdgeId === id) setSelectedEdgeId(null);
    },
  };

  const addNode = (title: string, department: string) =>
    setNodes((list) => {
      const node = newNode(title, department, { id: newNodeId(list) });
      return [...list, toCanvasNode({ ...node, position: freePosition(list, node.position) })];
    });

  const create = async () => {
    try {
      const { id } = await api.create();
      await reloadList();
      await selectOrg(id);
    } catch (error) {
      logger.error(TAG, `create failed: ${errorText(error)}`);
      failed("orgEditor.createFailed", error);
    }
  };

  const createFromTemplate = async (templateId: string): Promise<boolean> => {
    try {
      const { id } = await api.fromTemplate(templateId);
      await reloadList();
      await selectOrg(id);
      return true;
    } catch (error) {
      logger.error(TAG, `template creation failed: ${errorText(error)}`);
      failed("orgEditor.templateFailed", error);
      return false;
    }
  };

  const remove = async (id: string) => {
    try {
      await api.remove(id);
      setLoadFailure((failure) => (failure?.id === id ? null : failure));
      if (latest.current.org?.id === id) {
        clearTimeout(autosaveTimer.current);
        setOrg(null);
        setNodes([]);
        setEdges([]);
        clearSelection();
        setLive(false);
      }
      await reloadList();
    } catch (error) {
      logger.error(TAG, `delete failed: ${errorText(error)}`);
      failed("orgEditor.deleteFailed", error);
    }
  };

  const start = async () => {
    if (!org) return;
    try {
      await origin.current.start(org.id);
      patchOrg({ status: "active" });
      setLive(true);
      toast(
        "ok",
        org.operation_mode === "autonomous"
          ? "组织已启动（自主模式）——顶层负责人将根据核心业务自动运营"
          : "组织已启动（命令模式）——可通过聊天或命令面板下达任务",
      );
    } catch (error) {
      logger.error(TAG, `start failed: ${errorText(error)}`);
      failed("orgEditor.startFailed", error);
    }
  };

  const stop = async () => {
    if (!org) return;
    try {
      await origin.current.stop(org.id);
      patchOrg({ status: "dormant" });
      setLive(false);
    } catch (error) {
      logger.error(TAG, `stop failed: ${errorText(error)}`);
      failed("orgEditor.stopFailed", error);
    }
  };

  /** afterReset clears what live mode gathered. */
  const reset = (afterReset?: () => void) => {
    if (!org) return;
    const id = org.id;
    askConfirm("确认重置该组织吗？将清空所有运行数据（黑板、消息、事件日志），恢复为初始状态。此操作不可撤销。", () => {
      void (async () => {
        try {
          const record = await origin.current.reset(id);
          setOrg(record);
          setLive(false);
          afterReset?.();
          toast("ok", "组织已重置");
        } catch (error) {
          logger.error(TAG, `reset failed: ${errorText(error)}`);
          failed("orgEditor.resetFailed", error);
        }
      })();
    });
  };

  const exportOrg = async () => {
    if (!org) return;
    const fileName = exportFileName(org.name);
    // the document is a request's (its failure said in the user's words), the file the shell's
    let fetching = false;
    try {
      const path = IS_DESKTOP
        ? await saveFileDialog({ title: "导出组织配置", defaultPath: fileName, filters: [{ name: "JSON", extensions: ["json"] }] })
        : null;
      if (IS_DESKTOP && !path) return;
      fetching = true;
      const text = JSON.stringify(await origin.current.exportDoc(org.id), null, 2);
      fetching = false;
      if (path) {
        await writeTextFile(path, text);
        toast("ok", `组织已导出到: ${path}`);
      } else {
        downloadBlob(fileName, new Blob([text], { type: "application/json" }));
        toast("ok", `组织「${org.name}」已导出为 ${fileName}`);
      }
    } catch (error) {
      logger.error(TAG, `export failed: ${errorText(error)}`);
      if (fetching) failed("orgEditor.exportFailed", error);
      else toast("error", errorText(error));
    }
  };

  const importOrg = async (file: File) => {
    try {
      const answer = await api.importFile(file);
      toast("ok", reasonInAnswer({ message: answer.message }) || `组织「${answer.organization?.name ?? ""}」导入成功`);
      await reloadList();
      if (answer.organization?.id) await selectOrg(answer.organization.id);
    } catch (error) {
      failed("orgEditor.importFailed", error);
    }
  };

  return {
    /** The requests of the open organisation, at the server it was read from. */
    orgApi: origin.current,
    orgs,
    templates,
    servers,
    skills,
    profiles,
    org,
    loadFailure,
    loadOrg,
    nodes,
    edges,
    selectedNodeId,
    selectedEdgeId,
    live,
    setLive,
    saving,
    copied,
    canvas,
    clearSelection,
    scheduleAutosave,
    save,
    selectOrg,
    patchOrg,
    patchNode,
    patchEdge,
    addNode,
    create,
    createFromTemplate,
    remove,
    start,
    stop,
    reset,
    exportOrg,
    importOrg,
  };
}

export type OrgEditor = ReturnType<typeof useOrgEditor>;
