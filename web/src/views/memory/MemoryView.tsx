// The memory view: the agent's long-term memories with counts by type, search, filter,
// inline editing, single and batch deletion, the model's review, and the relational graph.
import { Brain, Loader2, RefreshCw, Trash2 } from "lucide-react";
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ViewProps } from "../../services/AppServices";
import { NARROW_MAX_WIDTH } from "../../ui/useLayout";
import { toastRequestFailure } from "../../ui/actionError";
import { ReadFailure, ReadState } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { readSucceeded, useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { MemoryConfirm } from "./MemoryConfirm";
import { MemoryList, type MemoryEditState } from "./MemoryList";
import { memoryApi } from "./memoryApi";
import {
  deleteOneMessage,
  MEMORY_TYPES,
  parseScore,
  typeMeta,
  type MemoryRecord,
} from "./memoryModel";
import { ReviewProgressCard } from "./ReviewProgressCard";
import { useMemoryReview } from "./useMemoryReview";
import "./memory.css";
import { placeScoped } from "../../services/placeScoped";
import { i18n } from "../../i18n";

const MemoryGraph3D = lazy(() => import("./MemoryGraph3D"));

interface Confirmation {
  title: string;
  message: string;
  confirmLabel: string;
  run: () => void;
}

function useNarrow() {
  const [narrow, setNarrow] = useState(() => window.innerWidth <= NARROW_MAX_WIDTH);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth <= NARROW_MAX_WIDTH);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return narrow;
}

function MemoryView({ serviceRunning, apiBaseUrl }: ViewProps) {
  const api = useMemo(() => memoryApi(apiBaseUrl), [apiBaseUrl]);
  const [search, setSearch] = useState("");
  const [typeFilter, setTypeFilter] = useState("");
  // each change of the search or the filter is a new read; only the latest one's answer shows
  const list = useRead(
    useMemo(
      () => (serviceRunning ? async () => (await api.list(search, typeFilter)).memories : null),
      [serviceRunning, api, search, typeFilter],
    ),
    "Memory",
  );
  const stats = useRead(
    useMemo(() => (serviceRunning ? api.stats : null), [serviceRunning, api]),
    "Memory",
  );
  const memories = list.data ?? [];
  const setMemories = list.setData;
  const loading = list.loading;
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [editing, setEditing] = useState<MemoryEditState | null>(null);
  // an inline edit not saved is told when the view goes or another memory is edited
  const leaving = useSaveOnLeave("Memory", () => {
    const memory = editing && memories.find((entry) => entry.id === editing.id);
    if (!editing || !memory || (editing.content === memory.content && editing.score === String(memory.importance_score))) return [];
    return [{ text: JSON.stringify(editing), notSaved: i18n.t("memory.leftUnsaved", { name: memory.content.slice(0, 20) }) }];
  });
  const edit = (next: MemoryEditState | null) => {
    if (next && editing && next.id !== editing.id) leaving.settle();
    setEditing(next);
  };
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [mode, setMode] = useState<"list" | "graph">("list");
  const narrow = useNarrow();

  const { reload: reloadList } = list;
  const { reload: reloadStats } = stats;
  const loadList = useCallback(() => reloadList(), [reloadList]);
  const loadStats = useCallback(() => reloadStats({ quiet: true }), [reloadStats]);
  // the counts follow each new search or filter too (the first read is the mount's own)
  const query = useRef({ search, typeFilter });
  useEffect(() => {
    if (query.current.search === search && query.current.typeFilter === typeFilter) return;
    query.current = { search, typeFilter };
    if (serviceRunning) void loadStats();
  }, [search, typeFilter, serviceRunning, loadStats]);

  const review = useMemoryReview(api, serviceRunning, () => {
    void loadList();
    void loadStats();
  });

  if (!serviceRunning) return <ServiceOffline icon={<Brain size={48} />} title="记忆管理" />;

  const removeFromList = (ids: Set<string>) => {
    setMemories((shown) => shown?.filter((memory) => !ids.has(memory.id)));
    setSelected((current) => new Set([...current].filter((id) => !ids.has(id))));
  };

  const askDeleteOne = (memory: MemoryRecord) =>
    setConfirmation({
      title: "确认操作",
      message: deleteOneMessage(memory.content),
      confirmLabel: "确认",
      run: async () => {
        try {
          await api.remove(memory.id);
          removeFromList(new Set([memory.id]));
          void loadStats();
        } catch (error) {
          toastRequestFailure(i18n.t("memory.deleteFailed"), error);
        }
      },
    });

  const askDeleteSelected = () => {
    const ids = [...selected];
    setConfirmation({
      title: "确认操作",
      message: `确定删除选中的 ${ids.length} 条记忆？`,
      confirmLabel: "确认",
      run: async () => {
        try {
          await api.removeMany(ids);
          removeFromList(new Set(ids));
          setSelected(new Set());
          void loadStats();
        } catch (error) {
          toastRequestFailure(i18n.t("memory.deleteManyFailed"), error);
        }
      },
    });
  };

  const askReview = () =>
    setConfirmation({
      title: "启动 LLM 智能审查",
      message: "将由大模型逐条审查所有记忆，删除垃圾、合并重复。此操作在后台异步执行，你可以随时查看进度或取消。",
      confirmLabel: "确认审查",
      run: () => void review.start(),
    });

  const saveEdit = async () => {
    if (!editing) return;
    const { id, content } = editing;
    const score = parseScore(editing.score);
    try {
      await api.edit(id, content, score);
      setMemories((shown) => shown?.map((memory) => (memory.id === id ? { ...memory, content, importance_score: score } : memory)));
      setEditing(null);
    } catch (error) {
      // the editor stays open with what was typed, the list as the server holds it
      toastRequestFailure(i18n.t("memory.editFailed"), error);
    }
  };

  const toggleAll = () =>
    setSelected(memories.every((memory) => selected.has(memory.id)) && memories.length > 0 ? new Set() : new Set(memories.map((m) => m.id)));

  // the figures of the latest good read of them, whatever became of the list's read
  const counts = readSucceeded(stats) ? stats.data : undefined;
  const statCards = counts
    ? [
        { label: "总记忆数", value: String(counts.total), color: "var(--primary)" },
        { label: "平均分数", value: counts.avg_score.toFixed(2), color: "var(--ok)" },
        ...Object.entries(counts.by_type).map(([type, count]) => ({ label: typeMeta(type).label, value: String(count), color: typeMeta(type).color })),
      ]
    : [];

  return (
    <div className="flex h-full flex-col gap-3 p-4" data-testid="memory-view">
      {/* named, so it is not taken for the list's failure beside the list's own state */}
      <ReadFailure read={stats} title="记忆统计加载失败" />
      {statCards.length > 0 && (
        <div
          className="grid gap-2"
          data-testid="memory-stats"
          style={{ gridTemplateColumns: narrow ? "repeat(auto-fill, minmax(70px, 1fr))" : `repeat(${statCards.length}, minmax(0, 1fr))` }}
        >
          {statCards.map((card) => (
            <div key={card.label} className="card flex flex-col items-center p-2">
              <span className="text-lg font-semibold" style={{ color: card.color }}>
                {card.value}
              </span>
              <span className="text-xs text-muted-foreground">{card.label}</span>
            </div>
          ))}
        </div>
      )}

      <div className="flex flex-wrap items-center gap-2">
        <input
          className="min-w-[160px] flex-1 rounded-md border bg-transparent px-2 py-1 text-sm"
          placeholder="搜索记忆内容..."
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") void loadList();
          }}
        />
        <select
          aria-label="类型"
          className="rounded-md border bg-transparent px-2 py-1 text-sm"
          value={typeFilter}
          onChange={(event) => setTypeFilter(event.target.value)}
        >
          <option value="">全部类型</option>
          {Object.entries(MEMORY_TYPES).map(([type, meta]) => (
            <option key={type} value={type}>
              {meta.label}
            </option>
          ))}
        </select>
        <button type="button" className="btn-secondary" aria-label="刷新" onClick={() => void loadList()}>
          {loading ? <Loader2 size={14} className="inline animate-spin" /> : <RefreshCw size={14} className="inline" />}
          {!narrow && " 刷新"}
        </button>
        {selected.size > 0 && (
          <button type="button" className="btn-danger" onClick={askDeleteSelected}>
            <Trash2 size={14} className="inline" /> {`删除 ${selected.size} 条`}
          </button>
        )}
        {review.reviewing ? (
          <button type="button" className="btn-secondary" onClick={() => void review.cancel()}>
            取消审查
          </button>
        ) : (
          <button type="button" className="btn-primary" onClick={askReview}>
            {narrow ? "LLM 审查" : "LLM 智能审查"}
          </button>
        )}
        <div className="flex overflow-hidden rounded-md border text-sm">
          {(["list", "graph"] as const).map((entry) => (
            <button
              key={entry}
              type="button"
              className={`px-3 py-1 ${mode === entry ? "bg-[var(--nav-active)] font-semibold" : ""}`}
              onClick={() => setMode(entry)}
            >
              {entry === "list" ? "列表" : "图谱"}
            </button>
          ))}
        </div>
      </div>

      {review.reviewing && review.progress.status === "running" && <ReviewProgressCard progress={review.progress} />}

      {mode === "graph" ? (
        <div className="min-h-[300px] flex-1">
          <Suspense fallback={<div className="p-6 text-center text-muted-foreground">加载图谱组件...</div>}>
            <MemoryGraph3D apiBaseUrl={apiBaseUrl} searchQuery={search} />
          </Suspense>
        </div>
      ) : (
        <ReadState
          read={list}
          loading={<div className="p-6 text-center text-muted-foreground">加载中...</div>}
          empty={<div className="p-6 text-center text-muted-foreground">暂无记忆数据</div>}
        >
          {(shown) => (
            <div className="min-h-0 flex-1 overflow-y-auto">
              <MemoryList
                memories={shown}
                narrow={narrow}
                selected={selected}
                editing={editing}
                onToggle={(id) =>
                  setSelected((current) => {
                    const next = new Set(current);
                    if (next.has(id)) next.delete(id);
                    else next.add(id);
                    return next;
                  })
                }
                onToggleAll={toggleAll}
                onEdit={edit}
                onSaveEdit={() => void saveEdit()}
                onDelete={askDeleteOne}
              />
            </div>
          )}
        </ReadState>
      )}

      {confirmation && (
        <MemoryConfirm
          title={confirmation.title}
          message={confirmation.message}
          confirmLabel={confirmation.confirmLabel}
          onCancel={() => setConfirmation(null)}
          onConfirm={() => {
            const { run } = confirmation;
            setConfirmation(null);
            run();
          }}
        />
      )}
    </div>
  );
}

export default placeScoped(MemoryView);
