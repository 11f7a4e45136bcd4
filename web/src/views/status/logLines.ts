// The service log as the status view shows it: a level per line, terminal colour
// codes removed, and the parts of a line worth highlighting as separate pieces
// (rendered as text nodes, never as markup).

export const LOG_LEVELS = ["ERROR", "WARN", "INFO", "DEBUG"] as const;
export type LogLevel = (typeof LOG_LEVELS)[number];

export function lineLevel(line: string): LogLevel {
  if (/\b(ERROR|CRITICAL|FATAL)\b/.test(line)) return "ERROR";
  if (/\bWARN(ING)?\b/.test(line)) return "WARN";
  if (/\bDEBUG\b/.test(line)) return "DEBUG";
  return "INFO";
}

// ESC "[" then digits, ";" or "?", then a letter
const COLOUR_CODES = /\u001b\[[0-9;?]*[A-Za-z]/g;

export function cleanLine(line: string): string {
  return line.replace(COLOUR_CODES, "").replace(/\r/g, "");
}

export type PieceKind = "time" | "level" | "module" | "tag" | "text";

export interface Piece {
  kind: PieceKind;
  text: string;
}

const HIGHLIGHTS: { kind: Exclude<PieceKind, "text">; pattern: RegExp }[] = [
  { kind: "time", pattern: /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}[,.]\d+/ },
  { kind: "level", pattern: /\b(?:ERROR|CRITICAL|FATAL|WARNING|WARN|INFO|DEBUG)\b/ },
  { kind: "module", pattern: /[A-Za-z_][\w]*(?:\.[A-Za-z_][\w]*)+(?= - )/ },
  { kind: "tag", pattern: /\[[^\]\n]+\]/ },
];

/** The cleaned line cut into its highlighted pieces and the plain text between them. */
export function linePieces(raw: string): Piece[] {
  const line = cleanLine(raw);
  const found = HIGHLIGHTS.flatMap(({ kind, pattern }) => {
    const match = pattern.exec(line);
    return match ? [{ kind, start: match.index, end: match.index + match[0].length }] : [];
  }).sort((a, b) => a.start - b.start);
  const pieces: Piece[] = [];
  let at = 0;
  for (const range of found) {
    if (range.start < at) continue;
    if (range.start > at) pieces.push({ kind: "text", text: line.slice(at, range.start) });
    pieces.push({ kind: range.kind, text: line.slice(range.start, range.end) });
    at = range.end;
  }
  if (at < line.length) pieces.push({ kind: "text", text: line.slice(at) });
  return pieces;
}

export function shownLines(content: string, levels: ReadonlySet<LogLevel>): { level: LogLevel; raw: string }[] {
  const trimmed = content.trim();
  if (!trimmed) return [];
  return trimmed
    .split("\n")
    .map((raw) => ({ level: lineLevel(cleanLine(raw)), raw }))
    .filter((line) => levels.has(line.level));
}
