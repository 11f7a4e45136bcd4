// The organisation editor: list, top bar, canvas and the property panels.
import { useEffect, useMemo, useRef, useState } from "react";
import { ReactFlowProvider } from "@xyflow/react";
import { ExternalLink, Network } from "lucide-react";
import type { ViewProps } from "../../services/AppServices";
import { IS_MOBILE_APP, ORG_EDITOR_POPUP_LABEL, canOpenPopupWindow, openPopupWindow } from "../../platform";
import { ReadFailed } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { useNarrow } from "../../ui/useNarrow";
import { AddNodeDialog } from "./AddNodeDialog";
import { EdgePanel } from "./EdgePanel";
import { NodePanel, type NodeTab } from "./NodePanel";
import { AvatarBaseContext } from "./OrgAvatar";
import { NodeLiveCards } from "./NodeLiveCards";
import { NodeTasksView } from "./NodeTasksView";
import { OrgCommandConsole } from "./OrgCommandConsole";
import { OrgCanvas } from "./OrgCanvas";
import { OrgInboxPanel } from "./OrgInboxPanel";
import { OrgList } from "./OrgList";
import { OrgLiveFeed } from "./OrgLiveFeed";
import { OrgProjectBoard } from "./OrgProjectBoard";
import { OrgStatsBoard } from "./OrgStatsBoard";
import { OrgSettingsPanel } from "./OrgSettingsPanel";
import { OrgToast, useOrgToast } from "./OrgToast";
import { statusColor, withLive, type OrgEdge } from "./orgModel";
import { useOrgEditor } from "./useOrgEditor";
import { useOrgLive } from "./useOrgLive";
import { countedLabel, healthColor } from "./liveModel";
import "./orgEditor.css";
import { placeScoped } from "../../services/placeScoped";

const NARROW_BELOW_PX = 768;
// The editor's own width below which it lays itself out narrow: beside the 240 px list (and a
// 300 px property panel) the canvas, its toolbar and its top bar would have too little room.
const WIDE_EDITOR_PX = 700;
type ViewTab = "canvas" | "projects" | "dashboard";

function isNarrow(): boolean {
  return IS_MOBILE_APP || window.innerWidth < NARROW_BELOW_PX;
}

/** The page address cut before its first "#" and "?", at this view's route. */
export function popupUrl(href: string): string {
  return href.split("#")[0].split("?")[0] + "#/org-editor";
}

function OrgEditorView(props: ViewProps) {
  if (!props.serviceRunning) {
    return <ServiceOffline icon={<Network size={40} />} title="组织编排" />;
  }
  return <OrgEditor {...props} />;
}

function OrgEditor({ apiBaseUrl, visible, askConfirm }: ViewProps) {
  const { toast, show } = useOrgToast();
  const editor = useOrgEditor({ apiBaseUrl, active: visible, toast: show, askConfirm });
  const layout = useNarrow(isNarrow, WIDE_EDITOR_PX);
  const narrow = layout.narrow;
  const [listOpen, setListOpen] = useState(() => !isNarrow());
  const [panelOpen, setPanelOpen] = useState(false);
  const [adding, setAdding] = useState(false);
  const [viewTab, setViewTab] = useState<ViewTab>("canvas");
  const [inboxOpen, setInboxOpen] = useState(false);
  const [blackboardKey, setBlackboardKey] = useState(0);
  const [resetCount, setResetCount] = useState(0);
  // a node opened from the live feed starts on its tasks; each request remounts the panel
  const [tabRequest, setTabRequest] = useState<{ tab: NodeTab; n: number }>({ tab: "overview", n: 0 });
  // the console panel stays mounted once opened, so it keeps its content while hidden
  const [consoleShown, setConsoleShown] = useState(false);
  const [consoleMounted, setConsoleMounted] = useState(false);
  const [consoleNode, setConsoleNode] = useState<string | null>(null);

  // the list closes when the editor becomes narrow and opens when it widens
  const wasNarrow = useRef(narrow);
  useEffect(() => {
    if (wasNarrow.current === narrow) return;
    wasNarrow.current = narrow;
    setListOpen(!narrow);
  }, [narrow]);

  const { org, nodes, edges, selectedNodeId, selectedEdgeId, live } = editor;
  const runtime = useOrgLive({
    apiBaseUrl,
    org,
    live,
    edges,
    patchOrg: editor.patchOrg,
    onBlackboardUpdate: () => setBlackboardKey((key) => key + 1),
  });
  const { flashes, counts, stats, nodeLive } = runtime;
  // the nodes as drawn: their records with what live mode learnt of them on top
  const shownNodes = useMemo(() => withLive(nodes, nodeLive), [nodes, nodeLive]);
  // flashes and message counts change only how the lines are drawn, never what is saved
  const shownEdges = useMemo(
    () =>
      edges.map((edge) => {
        const count = counts[edge.id] ?? 0;
        const flash = flashes[edge.id];
        let shown = edge;
        if (live && count > 0) shown = { ...shown, label: countedLabel(String(edge.data?.label ?? ""), count) };
        if (flash) {
          shown = {
            ...shown,
            animated: true,
            style: { stroke: flash.color, strokeWidth: 3, filter: `drop-shadow(0 0 4px ${flash.color})` },
            markerEnd: { type: "arrowclosed" as never, color: flash.color },
          };
        }
        return shown;
      }),
    [edges, counts, flashes, live],
  );
  const selectedNode = nodes.find((node) => node.id === selectedNodeId) ?? null;
  const selectedShown = shownNodes.find((node) => node.id === selectedNodeId) ?? null;
  const selectedEdge = edges.find((edge) => edge.id === selectedEdgeId) ?? null;
  const nodeRefs = nodes.map((node) => ({ id: node.id, role_title: node.data.role_title ?? "", avatar: node.data.avatar ?? null }));
  const titleOf = (id: string) => nodes.find((node) => node.id === id)?.data.role_title || id;

  const pickOrg = (id: string) => {
    if (narrow) setListOpen(false);
    void editor.selectOrg(id);
  };
  const closeNodePanel = () => {
    editor.scheduleAutosave();
    editor.clearSelection();
  };
  const toggleSettings = () => {
    if (panelOpen) editor.scheduleAutosave();
    editor.clearSelection();
    setPanelOpen(!panelOpen);
  };
  const switchTab = (next: ViewTab) => {
    if (next !== viewTab) editor.scheduleAutosave();
    setViewTab(next);
  };
  const openConsole = (nodeId: string | null) => {
    setConsoleNode(nodeId);
    setConsoleMounted(true);
    setConsoleShown(true);
  };
  const openPopup = () =>
    void openPopupWindow(popupUrl(window.location.href), ORG_EDITOR_POPUP_LABEL, {
      width: 1400,
      height: 900,
      title: "组织编排",
    });

  const list = (
    <OrgList
      orgs={editor.orgs}
      templates={editor.templates}
      selectedId={org?.id ?? null}
      onSelect={pickOrg}
      onCreate={() => void editor.create()}
      onCreateFromTemplate={editor.createFromTemplate}
      onImport={(file) => void editor.importOrg(file)}
      onDelete={(id) => void editor.remove(id)}
    />
  );

  let sidePanel = null;
  if (org && selectedNode && (panelOpen || narrow)) {
    sidePanel = (
      <NodePanel
        key={`${selectedNode.id}:${tabRequest.n}`}
        initialTab={tabRequest.tab}
        node={selectedNode.data}
        orgId={org.id}
        api={editor.orgApi}
        servers={editor.servers}
        skills={editor.skills}
        profiles={editor.profiles}
        onPatch={(patch) => editor.patchNode(selectedNode.id, patch)}
        onClose={narrow ? closeNodePanel : undefined}
        onChat={live ? () => openConsole(selectedNode.id) : undefined}
        liveCards={live && selectedShown ? <NodeLiveCards apiBaseUrl={apiBaseUrl} orgId={org.id} node={selectedShown.data} /> : undefined}
        tasks={
          <>
            {live && (
              <OrgCommandConsole
                key={`${org.id}/${selectedNode.id}`}
                apiBaseUrl={apiBaseUrl}
                orgId={org.id}
                nodeId={selectedNode.id}
                nodeTitle={selectedNode.data.role_title}
                compact
              />
            )}
            <NodeTasksView apiBaseUrl={apiBaseUrl} orgId={org.id} nodeId={selectedNode.id} nodes={nodeRefs} />
          </>
        }
      />
    );
  } else if (org && selectedEdge && (panelOpen || narrow)) {
    sidePanel = (
      <EdgePanel
        edge={selectedEdge.data as OrgEdge}
        sourceTitle={titleOf(selectedEdge.source)}
        targetTitle={titleOf(selectedEdge.target)}
        onPatch={(patch) => editor.patchEdge(selectedEdge.id, patch)}
        onDelete={() => editor.canvas.onDeleteEdge(selectedEdge.id)}
        onClose={editor.clearSelection}
      />
    );
  } else if (org && panelOpen && !narrow) {
    sidePanel = (
      <OrgSettingsPanel
        org={org}
        apiBaseUrl={apiBaseUrl}
        live={live}
        blackboardKey={blackboardKey}
        resetCount={resetCount}
        onChange={editor.patchOrg}
        onReset={() =>
          editor.reset(() => {
            runtime.clearRuntime();
            setResetCount((count) => count + 1);
          })
        }
        onExport={() => void editor.exportOrg()}
        onImport={(file) => void editor.importOrg(file)}
      />
    );
  }

  return (
    <AvatarBaseContext.Provider value={apiBaseUrl}>
      <div className={narrow ? "org-editor narrow" : "org-editor"} ref={layout.ref}>
        {listOpen &&
          (narrow ? (
            <div className="org-drawer-backdrop" onClick={() => setListOpen(false)}>
              <div className="org-drawer" onClick={(event) => event.stopPropagation()}>
                {list}
              </div>
            </div>
          ) : (
            <div className="org-list-column">{list}</div>
          ))}
        <div className="org-main">
          {editor.loadFailure && (
            <ReadFailed error={editor.loadFailure.error} onRetry={() => void editor.loadOrg(editor.loadFailure!.id)} />
          )}
          {org ? (
            <>
              <div className="org-topbar">
                <button type="button" title="组织列表" aria-label="组织列表" onClick={() => setListOpen(!listOpen)}>
                  ☰
                </button>
                {narrow ? (
                  // no room for the name field: the bar still says which organisation is open
                  <span className="org-name org-name-text" title={org.name}>
                    {org.name}
                  </span>
                ) : (
                  <input
                    className="org-name"
                    aria-label="组织名称"
                    value={org.name}
                    onChange={(event) => editor.patchOrg({ name: event.target.value })}
                  />
                )}
                <span className="org-status-chip" style={{ color: statusColor(org.status) }}>
                  {org.status}
                </span>
                {live && stats && !narrow && (
                  <span className="org-live-figures" data-testid="live-figures">
                    <i
                      className={stats.health && stats.health !== "healthy" ? "org-dot org-pulse" : "org-dot"}
                      style={{ background: healthColor(stats.health) }}
                    />
                    <span>✓{stats.total_tasks_completed ?? 0}</span>
                    <span>✉{stats.total_messages_exchanged ?? 0}</span>
                    {(stats.pending_messages ?? 0) > 0 && <span style={{ color: "#f59e0b" }}>▪{stats.pending_messages}</span>}
                    {(stats.anomalies?.length ?? 0) > 0 && (
                      <b style={{ color: "#ef4444" }}>!{stats.anomalies!.length}</b>
                    )}
                  </span>
                )}
                <nav className="org-view-tabs" role="tablist">
                  {(
                    [
                      ["canvas", "编排"],
                      ["projects", "项目"],
                      ["dashboard", "看板"],
                    ] as const
                  ).map(([id, label]) => (
                    <button key={id} type="button" role="tab" aria-selected={viewTab === id} onClick={() => switchTab(id)}>
                      {label}
                    </button>
                  ))}
                </nav>
                <div className="org-topbar-actions">
                  {org.status === "dormant" ? (
                    <button type="button" title="启动组织" onClick={() => void editor.start()}>
                      启动
                    </button>
                  ) : org.status === "archived" ? (
                    <span className="org-muted">已归档</span>
                  ) : (
                    <button type="button" title="停止组织" onClick={() => void editor.stop()}>
                      停止
                    </button>
                  )}
                  <button type="button" title="实时模式" aria-pressed={live} onClick={() => editor.setLive(!live)}>
                    实况
                  </button>
                  <button type="button" disabled={editor.saving} onClick={() => void editor.save(true)}>
                    {editor.saving ? "..." : "保存"}
                  </button>
                  <button type="button" title="组织设置" aria-label="组织设置" onClick={toggleSettings}>
                    ⚙
                  </button>
                  <button
                    type="button"
                    className="org-bell"
                    title="组织消息"
                    aria-label="组织消息"
                    onClick={() => setInboxOpen(!inboxOpen)}
                  >
                    🔔
                    {runtime.events.length > 0 && <i className="org-bell-dot" data-testid="bell-dot" />}
                  </button>
                  {canOpenPopupWindow() && (
                    <button type="button" title="在独立窗口中打开" aria-label="在独立窗口中打开" onClick={openPopup}>
                      {/* an icon, not a glyph: the page draws it whatever fonts are installed */}
                      <ExternalLink size={14} aria-hidden />
                    </button>
                  )}
                </div>
              </div>
              {viewTab === "projects" && (
                <OrgProjectBoard
                  // one organisation's board: a dialog open on it never creates in the next one
                  key={org.id}
                  apiBaseUrl={apiBaseUrl}
                  orgId={org.id}
                  nodes={nodeRefs}
                />
              )}
              {viewTab === "dashboard" && (
                <OrgStatsBoard
                  apiBaseUrl={apiBaseUrl}
                  orgId={org.id}
                  orgName={org.name}
                  onOpenNode={(id) => {
                    switchTab("canvas");
                    if (!nodes.some((node) => node.id === id)) return;
                    editor.canvas.onMenuSelectNode(id);
                    setTabRequest((request) => ({ tab: "overview", n: request.n + 1 }));
                    setPanelOpen(true);
                  }}
                />
              )}
              <div className="org-body" hidden={viewTab !== "canvas"}>
                {/* the canvas with what floats over it: beside the side panel, never over it */}
                <div className="org-stage">
                  {/* keyed by organisation, so each one loads fitted to the view */}
                  <ReactFlowProvider key={org.id}>
                    <OrgCanvas
                      nodes={shownNodes}
                      edges={shownEdges}
                      live={live}
                      narrow={narrow}
                      selectedNodeId={selectedNodeId}
                      hasCopy={!!editor.copied}
                      {...editor.canvas}
                      onNodeClick={(id) => {
                        editor.canvas.onNodeClick(id);
                        setTabRequest((request) => (request.tab === "overview" ? request : { tab: "overview", n: request.n + 1 }));
                        setPanelOpen(true);
                      }}
                      onEdgeClick={(id) => {
                        editor.canvas.onEdgeClick(id);
                        setPanelOpen(true);
                      }}
                      onOpenAddDialog={() => setAdding(true)}
                      onChatNode={openConsole}
                    />
                  </ReactFlowProvider>
                  {live && stats && (
                    <OrgLiveFeed
                      stats={stats}
                      nodes={nodes}
                      onOpenNode={(id) => {
                        editor.canvas.onMenuSelectNode(id);
                        setTabRequest((request) => ({ tab: "tasks", n: request.n + 1 }));
                        setPanelOpen(true);
                      }}
                    />
                  )}
                  <button type="button" className="org-console-fab" title="打开组织指挥台" onClick={() => openConsole(null)}>
                    指挥台
                  </button>
                </div>
                {consoleMounted && (
                  <div className="org-console-backdrop" hidden={!consoleShown} onClick={() => setConsoleShown(false)}>
                    <div className="org-console-sheet" onClick={(event) => event.stopPropagation()}>
                      <OrgCommandConsole
                        // one conversation's console: what is typed for it is never sent to another
                        key={`${org.id}/${consoleNode ?? ""}`}
                        apiBaseUrl={apiBaseUrl}
                        orgId={org.id}
                        orgName={org.name}
                        nodeId={consoleNode}
                        nodeTitle={nodes.find((node) => node.id === consoleNode)?.data.role_title}
                        onClose={() => setConsoleShown(false)}
                      />
                    </div>
                  </div>
                )}
                {sidePanel &&
                  (narrow ? (
                    <div className="org-panel-backdrop" onClick={selectedNode ? closeNodePanel : editor.clearSelection}>
                      <div className="org-panel-sheet" onClick={(event) => event.stopPropagation()}>
                        {sidePanel}
                      </div>
                    </div>
                  ) : (
                    sidePanel
                  ))}
              </div>
            </>
          ) : editor.loadFailure || editor.orgs.failed ? null : (
            <div className="org-empty">
              {narrow ? (
                <button type="button" onClick={() => setListOpen(true)}>
                  点击打开组织列表
                </button>
              ) : (
                <p>选择或创建一个组织开始编排</p>
              )}
            </div>
          )}
        </div>
        {org && inboxOpen && <OrgInboxPanel apiBaseUrl={apiBaseUrl} orgId={org.id} onClose={() => setInboxOpen(false)} />}
        {/* one organisation's dialog: a node typed for it is never added to the next one */}
        {adding && <AddNodeDialog key={org?.id} onAdd={editor.addNode} onClose={() => setAdding(false)} />}
        <OrgToast toast={toast} />
      </div>
    </AvatarBaseContext.Provider>
  );
}

export default placeScoped(OrgEditorView);
