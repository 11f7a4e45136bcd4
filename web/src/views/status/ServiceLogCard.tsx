// The service log card: level filter badges and the log view that follows its end
// while it is scrolled to the bottom.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { ReadNotes } from "../../ui/ReadState";
import type { Read } from "../../ui/useRead";
import { linePieces, LOG_LEVELS, shownLines, type LogLevel, type PieceKind } from "./logLines";

const BOTTOM_SLACK_PX = 30;

const PIECE_STYLES: Record<Exclude<PieceKind, "text">, CSSProperties> = {
  time: { opacity: 0.7 },
  level: { fontWeight: 600 },
  module: { color: "var(--brand)" },
  tag: { opacity: 0.85, fontStyle: "italic" },
};

const LEVEL_COLOURS: Record<LogLevel, string> = {
  ERROR: "var(--danger)",
  WARN: "var(--warn)",
  INFO: "inherit",
  DEBUG: "var(--muted)",
};

export function ServiceLogCard({ log }: { log: Read<string> }) {
  const content = log.data;
  const { t } = useTranslation();
  const [levels, setLevels] = useState<Set<LogLevel>>(() => new Set(LOG_LEVELS));
  const [atBottom, setAtBottom] = useState(true);
  const view = useRef<HTMLDivElement>(null);

  const scrollToEnd = () => {
    const element = view.current;
    if (element) element.scrollTop = element.scrollHeight;
  };
  useEffect(() => {
    if (atBottom) scrollToEnd();
  }, [content, atBottom]);

  const toggle = (level: LogLevel) =>
    setLevels((previous) => {
      const next = new Set(previous);
      if (next.has(level)) next.delete(level);
      else next.add(level);
      return next;
    });
  const lines = shownLines(content ?? "", levels);

  return (
    <div className="card flex flex-col gap-2" data-testid="service-log">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="font-semibold">{t("status.log")}</h3>
        <div className="flex gap-1">
          {LOG_LEVELS.map((level) => (
            <button
              key={level}
              type="button"
              className="topbar-chip text-xs"
              aria-pressed={levels.has(level)}
              style={{ opacity: levels.has(level) ? 1 : 0.4, color: LEVEL_COLOURS[level] }}
              onClick={() => toggle(level)}
            >
              {level}
            </button>
          ))}
        </div>
      </div>
      <div className="relative">
        <div
          ref={view}
          data-testid="log-view"
          className="font-mono text-xs"
          style={{ maxHeight: 360, overflow: "auto", whiteSpace: "pre-wrap", wordBreak: "break-all" }}
          onScroll={(event) => {
            const element = event.currentTarget;
            setAtBottom(element.scrollHeight - element.scrollTop - element.clientHeight < BOTTOM_SLACK_PX);
          }}
        >
          <ReadNotes
            read={log}
            isEmpty={() => lines.length === 0}
            loading={null}
            empty={<span className="text-muted-foreground">{t("status.noLog")}</span>}
          />
          {lines.length === 0 ? null : (
            lines.map((line, index) => (
              <div key={index} data-level={line.level} style={{ color: LEVEL_COLOURS[line.level] }}>
                {linePieces(line.raw).map((piece, at) =>
                  piece.kind === "text" ? (
                    piece.text
                  ) : (
                    <span key={at} className={`log-${piece.kind}`} style={PIECE_STYLES[piece.kind]}>
                      {piece.text}
                    </span>
                  ),
                )}
              </div>
            ))
          )}
        </div>
        {!atBottom && (
          <button
            type="button"
            className="btn-secondary"
            aria-label="↓"
            style={{ position: "absolute", right: 8, bottom: 8 }}
            onClick={() => {
              scrollToEnd();
              setAtBottom(true);
            }}
          >
            ↓
          </button>
        )}
      </div>
    </div>
  );
}
