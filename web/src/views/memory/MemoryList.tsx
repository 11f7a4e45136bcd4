// The memory records: a table in the wide layout, cards in the narrow one, with inline editing.
import { Check, Pencil, Trash2, X } from "lucide-react";
import { formatCreated, scoreColor, typeMeta, type MemoryRecord } from "./memoryModel";

export interface MemoryEditState {
  id: string;
  content: string;
  score: string;
}

interface MemoryListProps {
  memories: MemoryRecord[];
  narrow: boolean;
  selected: Set<string>;
  editing: MemoryEditState | null;
  onToggle: (id: string) => void;
  onToggleAll: () => void;
  onEdit: (state: MemoryEditState | null) => void;
  onSaveEdit: () => void;
  onDelete: (memory: MemoryRecord) => void;
}

function TypeBadge({ type }: { type: string }) {
  const meta = typeMeta(type);
  return (
    <span className="rounded px-1.5 py-0.5 text-xs whitespace-nowrap" style={{ color: meta.color, background: `${meta.color}20` }}>
      {meta.label}
    </span>
  );
}

function Details({ memory }: { memory: MemoryRecord }) {
  const relation = [memory.subject && `主体: ${memory.subject}`, memory.predicate && `属性: ${memory.predicate}`].filter(Boolean).join(" · ");
  return (
    <>
      <div className="whitespace-pre-wrap">{memory.content}</div>
      {relation && <div className="mt-1 text-xs text-muted-foreground">{relation}</div>}
      {memory.tags.length > 0 && (
        <div className="mt-1 flex flex-wrap gap-1">
          {memory.tags.map((tag) => (
            <span key={tag} className="rounded bg-[var(--bg-subtle)] px-1.5 text-xs">
              {tag}
            </span>
          ))}
        </div>
      )}
    </>
  );
}

export function MemoryList(props: MemoryListProps) {
  const { memories, narrow, selected, editing, onToggle, onToggleAll, onEdit, onSaveEdit, onDelete } = props;
  const allSelected = memories.length > 0 && memories.every((memory) => selected.has(memory.id));

  const editor = (memory: MemoryRecord) =>
    editing?.id === memory.id ? (
      <div className="flex flex-col gap-1">
        <textarea
          aria-label="内容"
          rows={3}
          className="w-full rounded border bg-transparent p-1 text-sm"
          value={editing.content}
          onChange={(event) => onEdit({ ...editing, content: event.target.value })}
        />
        <div className="flex items-center gap-2 text-xs">
          <label className="flex items-center gap-1">
            分数:
            <input
              aria-label="分数"
              type="number"
              min={0}
              max={1}
              step={0.05}
              className="w-20 rounded border bg-transparent px-1"
              value={editing.score}
              onChange={(event) => onEdit({ ...editing, score: event.target.value })}
            />
          </label>
          <button type="button" title="保存" aria-label="保存" style={{ color: "var(--ok)" }} onClick={onSaveEdit}>
            <Check size={16} />
          </button>
          <button type="button" title="取消" aria-label="取消" style={{ color: "var(--danger)" }} onClick={() => onEdit(null)}>
            <X size={16} />
          </button>
        </div>
      </div>
    ) : (
      <Details memory={memory} />
    );
  const startEdit = (memory: MemoryRecord) =>
    onEdit({ id: memory.id, content: memory.content, score: String(memory.importance_score) });
  const score = (memory: MemoryRecord) => (
    <span style={{ color: scoreColor(memory.importance_score) }}>{memory.importance_score.toFixed(2)}</span>
  );
  const check = (memory: MemoryRecord) => (
    <input type="checkbox" aria-label={`选择 ${memory.id}`} checked={selected.has(memory.id)} onChange={() => onToggle(memory.id)} />
  );

  if (narrow) {
    return (
      <div className="flex flex-col gap-2" data-testid="memory-cards">
        <button type="button" className="btn-secondary self-start text-xs" onClick={onToggleAll}>
          {`全选 (${memories.length})`}
        </button>
        {memories.map((memory) => (
          <div key={memory.id} className="card flex flex-col gap-2 text-sm" data-testid={`memory-${memory.id}`}>
            <div className="flex items-center gap-2">
              {check(memory)}
              <TypeBadge type={memory.type} />
              {score(memory)}
              <span className="ml-auto text-xs text-muted-foreground">{formatCreated(memory.created_at)}</span>
            </div>
            {editor(memory)}
            <div className="flex gap-2">
              <button type="button" className="btn-secondary text-xs" onClick={() => startEdit(memory)}>
                <Pencil size={12} className="inline" /> 编辑
              </button>
              <button type="button" className="btn-danger text-xs" onClick={() => onDelete(memory)}>
                <Trash2 size={12} className="inline" /> 删除
              </button>
            </div>
          </div>
        ))}
      </div>
    );
  }

  return (
    <table className="w-full text-sm" data-testid="memory-table">
      <thead>
        <tr className="text-left text-xs text-muted-foreground">
          <th className="w-8 p-2">
            <input type="checkbox" aria-label="全选" checked={allSelected} onChange={onToggleAll} />
          </th>
          <th className="p-2">类型</th>
          <th className="p-2">内容</th>
          <th className="p-2">分数</th>
          <th className="p-2">创建时间</th>
          <th className="p-2">操作</th>
        </tr>
      </thead>
      <tbody>
        {memories.map((memory) => (
          <tr key={memory.id} className="border-t align-top" data-testid={`memory-${memory.id}`}>
            <td className="p-2">{check(memory)}</td>
            <td className="p-2">
              <TypeBadge type={memory.type} />
            </td>
            <td className="p-2">{editor(memory)}</td>
            <td className="p-2">{score(memory)}</td>
            <td className="p-2 whitespace-nowrap text-muted-foreground">{formatCreated(memory.created_at)}</td>
            <td className="p-2 whitespace-nowrap">
              <button type="button" title="编辑" aria-label="编辑" className="mr-2" onClick={() => startEdit(memory)}>
                <Pencil size={14} />
              </button>
              <button type="button" title="删除" aria-label="删除" style={{ color: "var(--danger)" }} onClick={() => onDelete(memory)}>
                <Trash2 size={14} />
              </button>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
