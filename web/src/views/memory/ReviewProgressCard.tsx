// Progress of the running review by the language model.
import { reviewProgressView, type ReviewProgress } from "./memoryModel";

export function ReviewProgressCard({ progress }: { progress: ReviewProgress }) {
  const view = reviewProgressView(progress);
  const report = progress.report;
  return (
    <div className="card flex flex-col gap-2 text-sm" data-testid="review-progress">
      <div className="flex items-center justify-between">
        <span>
          {view.text}
          {view.waiting && <span className="ml-2 text-xs text-muted-foreground">等待 LLM 返回...</span>}
        </span>
        {view.count && <span className="text-xs text-muted-foreground">{view.count}</span>}
      </div>
      <div className="h-2 overflow-hidden rounded-full bg-[var(--bg-subtle)]">
        <div
          data-testid="review-bar"
          className={`h-full rounded-full ${view.waiting ? "memory-review-shimmer" : ""}`}
          style={{ width: `${view.bar}%`, background: "var(--primary)" }}
        />
      </div>
      {report && (
        <div className="flex gap-3 text-xs">
          <span>{`删除 ${report.deleted}`}</span>
          <span>{`更新 ${report.updated}`}</span>
          <span>{`合并 ${report.merged}`}</span>
          <span>{`保留 ${report.kept}`}</span>
          {report.errors > 0 && <span style={{ color: "var(--danger)" }}>{`错误 ${report.errors}`}</span>}
        </div>
      )}
    </div>
  );
}
