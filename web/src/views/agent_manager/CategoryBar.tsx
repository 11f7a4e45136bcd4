// The category chips with the "All" filter and the inline form that adds a category.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DEFAULT_COLOR, type AgentCategory } from "./agentModel";

interface CategoryBarProps {
  categories: AgentCategory[];
  /** How many profiles are shown; unknown while their read failed. */
  allCount: number | undefined;
  filter: string;
  onFilter: (id: string) => void;
  onAdd: (label: string, color: string) => Promise<boolean>;
  onDelete: (category: AgentCategory) => void;
}

export function CategoryBar({ categories, allCount, filter, onFilter, onAdd, onDelete }: CategoryBarProps) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [color, setColor] = useState(DEFAULT_COLOR);
  const reset = () => {
    setAdding(false);
    setText("");
    setColor(DEFAULT_COLOR);
  };
  const confirm = async () => {
    if (!text.trim()) return;
    if (await onAdd(text.trim(), color)) reset();
  };
  const chip = (selected: boolean, fill: string) =>
    `flex items-center gap-1 rounded-full border px-3 py-1 text-xs ${selected ? "text-white" : ""}` +
    (selected && !fill ? " bg-[var(--primary)]" : "");

  return (
    <div className="flex flex-wrap items-center gap-2" data-testid="category-bar">
      <button type="button" className={chip(filter === "", "")} onClick={() => onFilter("")}>
        {t("agentManager.categoryAll")} {allCount !== undefined && <span className="opacity-70">{allCount}</span>}
      </button>
      {categories.map((category) => {
        const selected = filter === category.id;
        return (
          <span
            key={category.id}
            className={chip(selected, category.color)}
            style={selected ? { background: category.color || "var(--primary)", borderColor: category.color } : { borderColor: category.color }}
          >
            <button type="button" onClick={() => onFilter(category.id)}>
              {category.label} <span className="opacity-70">{category.agent_count}</span>
            </button>
            {!category.builtin && (
              <button type="button" title="删除此分类" aria-label={`删除此分类 ${category.label}`} onClick={() => onDelete(category)}>
                x
              </button>
            )}
          </span>
        );
      })}
      {adding ? (
        <span className="flex items-center gap-1">
          <input
            autoFocus
            className="rounded-md border bg-transparent px-2 py-0.5 text-xs"
            placeholder={t("agentManager.categoryName", "分类名称")}
            value={text}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") void confirm();
              if (event.key === "Escape") reset();
            }}
          />
          <input
            type="color"
            className="h-6 w-6 cursor-pointer overflow-hidden rounded-full border-0 p-0"
            title={t("agentManager.categoryColor", "选择颜色")}
            aria-label={t("agentManager.categoryColor", "选择颜色")}
            value={color}
            onChange={(event) => setColor(event.target.value)}
          />
          <button type="button" className="btn-primary text-xs" disabled={!text.trim()} onClick={() => void confirm()}>
            {t("common.confirm")}
          </button>
          <button type="button" className="btn-secondary text-xs" onClick={reset}>
            {t("common.cancel")}
          </button>
        </span>
      ) : (
        <button type="button" className="rounded-full border border-dashed px-3 py-1 text-xs" onClick={() => setAdding(true)}>
          {`+ ${t("agentManager.addCategory", "添加分类")}`}
        </button>
      )}
    </div>
  );
}
