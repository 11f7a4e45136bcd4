// Label and colour of a file's type badge, by its extension.
const BADGES: [string[], string, string][] = [
  [["doc", "docx", "odt", "rtf"], "DOC", "#2b579a"],
  [["xls", "xlsx", "ods"], "XLS", "#217346"],
  [["ppt", "pptx", "odp"], "PPT", "#d24726"],
  [["pdf"], "PDF", "#e5252a"],
  [["zip", "rar", "7z", "tar", "gz"], "ZIP", "#f59e0b"],
  [
    "js ts tsx jsx py java cpp c rs go rb php html css json xml yaml yml toml sql sh bat".split(" "),
    "CODE",
    "#6366f1",
  ],
  [["md", "txt", "log", "ini", "cfg"], "TXT", "#64748b"],
  [["csv", "tsv"], "CSV", "#059669"],
  [["png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico"], "IMG", "#8b5cf6"],
  [["mp3", "wav", "ogg", "flac", "aac"], "MP3", "#ec4899"],
  [["mp4", "avi", "mkv", "mov", "webm"], "MP4", "#f43f5e"],
];

export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot >= 0 ? name.slice(dot + 1).toLowerCase() : "";
}

export function fileTypeBadge(name: string): { label: string; color: string } {
  const ext = extensionOf(name);
  const found = BADGES.find(([exts]) => exts.includes(ext));
  return found ? { label: found[1], color: found[2] } : { label: "FILE", color: "#94a3b8" };
}

